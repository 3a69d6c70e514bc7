/*
 * Builds the set of root certificates for checking payment requests and keeps it in one static
 * owner. LoadRootCAs either adopts a ready store or starts an empty one, gets candidates from
 * ConfiguredRootCertificates and passes them to AddRootCertificate; a refused one goes to
 * ReportInvalidCertificate and the loop carries on. getCertStore returns what the last load left,
 * so a pointer obtained from it must not be kept across another LoadRootCAs.
 */
#include "qt/certificate_store.h"

#include "qt/openssl_handles.h"
#include "util/arguments.h"

#include <QDateTime>
#include <QDebug>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <memory>

namespace {

using namespace OpenSslHandles;

// The trusted roots, freed at process exit: the library is initialised first, so that its own
// clean-up at exit runs after this store is freed.
StorePtr& RootStore()
{
    // Exit handlers run in reverse order of registration, hence the comma expression: the library
    // registers its clean-up before the destructor of this static is registered.
    static StorePtr rootStore = (OPENSSL_init_crypto(0, nullptr), StorePtr());
    return rootStore;
}

QString Parenthesised(const QStringList& entries)
{
    // An empty list gives "()", and the entries a and b give "(a, b)".
    return QStringLiteral("(") + entries.join(QStringLiteral(", ")) + QStringLiteral(")");
}

void ReportInvalidCertificate(const QSslCertificate& cert)
{
    const QStringList parts{QStringLiteral("%1: Payment server found an invalid certificate:")
                                .arg(QLatin1String(__func__)),
                            QString::fromLatin1(cert.serialNumber()),
                            Parenthesised(cert.subjectInfo(QSslCertificate::CommonName)),
                            Parenthesised(cert.subjectInfo(QSslCertificate::DistinguishedNameQualifier)),
                            Parenthesised(cert.subjectInfo(QSslCertificate::OrganizationalUnitName))};
    qDebug().noquote() << parts.join(QLatin1Char(' '));
}

// Adds one root to store; false (the caller reports it) when it is not usable now.
bool AddRootCertificate(X509_STORE* store, const QSslCertificate& cert, const QDateTime& now)
{
    // Both limits are inclusive: a certificate is still accepted at the exact moment of its expiry
    // date.
    if (now < cert.effectiveDate() || now > cert.expiryDate()) return false;
    if (cert.isBlacklisted()) return false;
    const QByteArray der = cert.toDer();
    // d2i_X509 advances the pointer it is given, so it gets this separate variable; der must stay
    // alive until the call returns.
    const unsigned char* data = reinterpret_cast<const unsigned char*>(der.constData());
    CertificatePtr x509(d2i_X509(nullptr, &data, der.size()));
    // X509_STORE_add_cert takes its own reference.
    return x509 && X509_STORE_add_cert(store, x509.get()) == 1;
}

QList<QSslCertificate> ConfiguredRootCertificates(const std::string& option)
{
    if (option == "-system-") return QSslConfiguration::systemCaCertificates();
    qDebug().noquote() << QStringLiteral("PaymentServer::%1: Using \"%2\" as trusted root certificate.")
                    .arg(QLatin1String("LoadRootCAs"), QString::fromStdString(option));
    // The path is taken literally, never as a pattern.
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(
        QString::fromStdString(option), QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    // HTTPS fetches of payment requests trust only these roots too.
    QSslConfiguration sslConfiguration = QSslConfiguration::defaultConfiguration();
    sslConfiguration.setCaCertificates(certs);
    // The setter above changed only a local copy; this call puts it into effect. A path that
    // yields no certificates installs an empty CA list as well.
    QSslConfiguration::setDefaultConfiguration(sslConfiguration);
    return certs;
}

} // namespace

namespace CertificateStore {

X509_STORE* getCertStore() { return RootStore().get(); }

void LoadRootCAs(X509_STORE* store)
{
    if (store) {
        RootStore().reset(store);
        return;
    }
    // Installed before the option is read, so an empty option leaves a valid store without roots
    // rather than a null pointer or the previous roots.
    RootStore().reset(X509_STORE_new());
    if (!RootStore()) {
        qWarning().noquote().nospace() << "PaymentServer::LoadRootCAs: Loaded " << 0 << " root certificates";
        return;
    }
    const std::string option = GetArgString("-rootcertificates", "-system-");
    if (option.empty()) {
        qDebug().noquote() << QStringLiteral("PaymentServer::%1: Payment request authentication via X.509 "
                                             "certificates disabled.")
                                  .arg(QLatin1String(__func__));
        return;
    }
    const QList<QSslCertificate> certs = ConfiguredRootCertificates(option);
    const QDateTime now = QDateTime::currentDateTime();
    int loaded = 0;
    for (const QSslCertificate& cert : certs) {
        // Null entries are dropped silently, neither counted nor reported.
        if (cert.isNull()) continue;
        if (!AddRootCertificate(RootStore().get(), cert, now)) {
            ReportInvalidCertificate(cert);
            continue;
        }
        ++loaded;
    }
    // If one of three certificates has expired, this line says 2 and the expired one has a line of
    // its own.
    qWarning().noquote().nospace() << "PaymentServer::LoadRootCAs: Loaded " << loaded << " root certificates";
}

} // namespace CertificateStore
