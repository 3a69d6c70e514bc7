/*
 * Turns an entry into the byte string kept in the wallet and back again. Both functions pass the
 * same ten fields in the same order through a stream of the same type and version. The bytes carry
 * no field names, so a change of order or width must be made on both sides, and values stored
 * before it would then be misread.
 */
#include "qt/recent_request_entry.h"

#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include <ios>

namespace {

const int STORED_FORM_TYPE = SER_DISK;
const int STORED_FORM_VERSION = CLIENT_VERSION;

} // namespace

std::string SerializeRecentRequest(const RecentRequestEntry& entry)
{
    CDataStream ss(STORED_FORM_TYPE, STORED_FORM_VERSION);
    // Milliseconds are dropped here, and 32 unsigned bits hold seconds from 0 to 4294967295.
    const uint32_t seconds = static_cast<uint32_t>(entry.date.toSecsSinceEpoch());
    const SendCoinsRecipient& r = entry.recipient;
    std::string paymentRequest;
    // An uninitialised payment request is stored as an empty string, which the reader takes to
    // mean none.
    if (r.paymentRequest.IsInitialized()) r.paymentRequest.serializeToString(&paymentRequest);
    ss << static_cast<int32_t>(entry.nVersion) << entry.id << seconds << static_cast<int32_t>(r.nVersion)
       << r.address.toStdString() << r.label.toStdString() << r.amount << r.message.toStdString() << paymentRequest
       << r.authenticatedMerchant.toStdString();
    return ss.str();
}

bool ParseRecentRequest(const std::string& bytes, RecentRequestEntry* entry, std::string* error)
{
    *entry = RecentRequestEntry();
    CDataStream ss(bytes.data(), bytes.data() + bytes.size(), STORED_FORM_TYPE, STORED_FORM_VERSION);
    try {
        int32_t version = 0;
        int32_t recipient_version = 0;
        uint32_t seconds = 0;
        std::string address, label, message, paymentRequest, merchant;
        CAmount amount = 0;
        // The locals have the widths used in writing. Running out of bytes throws into the handler
        // below, by which time the id may already be set.
        ss >> version >> entry->id >> seconds >> recipient_version >> address >> label >> amount >> message >>
            paymentRequest >> merchant;
        entry->nVersion = version;
        entry->recipient.nVersion = recipient_version;
        entry->date = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        entry->recipient.address = QString::fromStdString(address);
        entry->recipient.label = QString::fromStdString(label);
        entry->recipient.amount = amount;
        entry->recipient.message = QString::fromStdString(message);
        entry->recipient.authenticatedMerchant = QString::fromStdString(merchant);
        if (!paymentRequest.empty()) {
            // The outcome of parse does not change the return value, so the entry's other fields
            // remain usable.
            entry->recipient.paymentRequest.parse(QByteArray(paymentRequest.data(), int(paymentRequest.size())));
        }
    } catch (const std::ios_base::failure& e) {
        if (error) *error = e.what();
        return false;
    }
    return true;
}
