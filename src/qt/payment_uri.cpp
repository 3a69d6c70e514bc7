#include "qt/payment_uri.h"

#include "qt/ferrox_units.h"
#include "util/amount.h"

#include <QUrlQuery>

namespace GUIUtil {

namespace {

const QString URI_SCHEME = QStringLiteral("zorvane");

QString PercentEncode(const QString& text)
{
    // toPercentEncoding keeps exactly A-Z a-z 0-9 - . _ ~ and writes upper-case hex digits.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

void AppendParam(QString& uri, bool& has_query, const QString& param)
{
    uri += (has_query ? QLatin1Char('&') : QLatin1Char('?')) + param;
    has_query = true;
}

} // namespace

QString formatFerroxURI(const SendCoinsRecipient& info)
{
    QString uri = URI_SCHEME + QLatin1Char(':') + info.address;
    bool has_query = false;
    if (info.amount != 0) {
        AppendParam(uri, has_query,
                    QStringLiteral("amount=") +
                        FerroxUnits::format(FerroxUnits::QVX, info.amount, false, FerroxUnits::separatorNever));
    }
    if (!info.label.isEmpty()) AppendParam(uri, has_query, QStringLiteral("label=") + PercentEncode(info.label));
    if (!info.message.isEmpty()) {
        AppendParam(uri, has_query, QStringLiteral("message=") + PercentEncode(info.message));
    }
    if (info.fUseSwiftLock) AppendParam(uri, has_query, QStringLiteral("SL=1"));
    return uri;
}

bool parseFerroxURI(const QUrl& uri, SendCoinsRecipient* out)
{
    if (!uri.isValid() || uri.scheme() != URI_SCHEME) return false;

    SendCoinsRecipient rv;
    rv.address = uri.path(QUrl::FullyDecoded);
    if (rv.address.endsWith(QLatin1Char('/'))) rv.address.chop(1);
    rv.amount = 0;

    // Keys and values fully decoded: the pretty-decoded form would keep "%25", "%2B" and "%3F"
    // encoded, so a label "50% off" would come back as "50%25 off".
    const QUrlQuery query(uri);
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
        QString key = item.first;
        bool reject = false;
        if (key.startsWith(QStringLiteral("req-"))) {
            key.remove(0, 4);
            reject = true;
        }
        if (key == QStringLiteral("label")) {
            rv.label = item.second;
            reject = false;
        }
        if (key == QStringLiteral("SL")) {
            if (item.second == QStringLiteral("1")) rv.fUseSwiftLock = true;
            reject = false;
        }
        if (key == QStringLiteral("message")) {
            rv.message = item.second;
            reject = false;
        } else if (key == QStringLiteral("amount")) {
            // An amount below zero or beyond the money supply is as malformed as one that does not
            // parse: no send can pay it, and the send page would show it as it is.
            if (!item.second.isEmpty() && (!FerroxUnits::parse(FerroxUnits::QVX, item.second, &rv.amount) ||
                                           !AmountInRange(rv.amount))) {
                return false;
            }
            reject = false;
        }
        if (reject) return false;
    }
    if (out) *out = rv;
    return true;
}

bool parseFerroxURI(QString uri, SendCoinsRecipient* out)
{
    const QString long_prefix = URI_SCHEME + QStringLiteral("://");
    if (uri.startsWith(long_prefix, Qt::CaseInsensitive)) {
        uri.replace(0, long_prefix.size(), URI_SCHEME + QLatin1Char(':'));
    }
    return parseFerroxURI(QUrl(uri, QUrl::TolerantMode), out);
}

} // namespace GUIUtil
