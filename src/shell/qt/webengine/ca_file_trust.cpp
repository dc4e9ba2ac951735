/*
 * Verifies a server's certificate chain with OpenSSL against the CA file that an environment
 * variable names. Qt's certificates cross over as DER, the first as the leaf and the rest as
 * untrusted links towards a CA, and are then checked for the TLS server purpose and the host. Each
 * step that fails returns false, so true comes only from a completed verification.
 */
#include "ca_file_trust.h"

#include <QHostAddress>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <memory>

namespace {

template <auto Free> struct Deleter {
    template <typename T> void operator()(T* p) const { Free(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE_free>>;
using ContextPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX_free>>;

void freeStack(STACK_OF(X509) * stack) {
    sk_X509_pop_free(stack, X509_free);
}
using StackPtr = std::unique_ptr<STACK_OF(X509), Deleter<freeStack>>;

// Null when OpenSSL cannot parse the bytes. d2i_X509 advances the pointer it is given, hence the
// separate variable.
X509Ptr fromDer(const QSslCertificate& certificate) {
    const QByteArray der = certificate.toDer();
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &bytes, der.size()));
}

} // namespace

bool trustedByCaFile(const QList<QSslCertificate>& chain, const QString& host) {
    const char* file = std::getenv("TUNEBEACON_CA_FILE");
    if (!file || !*file || chain.isEmpty() || host.isEmpty())
        return false;
    StorePtr store(X509_STORE_new());
    if (!store || X509_STORE_load_file(store.get(), file) != 1)
        return false;
    X509Ptr leaf = fromDer(chain.front());
    StackPtr intermediates(sk_X509_new_null());
    if (!leaf || !intermediates)
        return false;
    for (qsizetype i = 1; i < chain.size(); ++i) {
        X509Ptr next = fromDer(chain[i]);
        if (!next || sk_X509_push(intermediates.get(), next.get()) == 0)
            return false;
        // The stack now owns the certificate; releasing it before the push succeeded would leak it
        // on failure.
        next.release();
    }
    // Declared after the store, leaf and stack it borrows, so it is freed before them.
    ContextPtr context(X509_STORE_CTX_new());
    if (!context ||
        X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), intermediates.get()) != 1)
        return false;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    const QByteArray name = host.toUtf8();
    const bool isAddress = !QHostAddress(host).isNull();
    if ((isAddress ? X509_VERIFY_PARAM_set1_ip_asc(param, name.constData())
                   : X509_VERIFY_PARAM_set1_host(param, name.constData(), 0)) != 1)
        return false;
    return X509_verify_cert(context.get()) == 1;
}
