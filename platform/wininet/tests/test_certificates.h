// Certificates made for a test: a CA and server certificates it signs, with a chosen name
// and validity, written as PEM files (the server's certificate and key in one file).
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <string>

// Builds a small certificate chain with OpenSSL and leaves it on disk for a server and its client
// to load. The constructor makes a self-signed CA and writes its certificate without the key; each
// later request makes a fresh key and a certificate signed by that CA. The CA's key and
// certificate live as long as the object, which is why it can't be copied. The folder must already
// exist, and the files remain in it afterwards.
class TestCertificates {
public:
    explicit TestCertificates(const std::string& folder) : m_folder(folder) {
        m_caKey = NewKey();
        m_ca = MakeCertificate("Test CA", nullptr, m_caKey, m_caKey, 0, 86400, true);
        WritePem(CaFile(), m_ca, nullptr);
    }
    ~TestCertificates() {
        X509_free(m_ca);
        EVP_PKEY_free(m_caKey);
    }
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    std::string CaFile() const { return m_folder + "/ca.pem"; }
    // A server certificate for the subject name (e.g. "IP:127.0.0.1" or "DNS:localhost"),
    // valid from `from` to `to` seconds from now; the PEM file's path.
    std::string Server(const std::string& name, const char* altName, long from, long to) {
        EVP_PKEY* key = NewKey();
        X509* cert = MakeCertificate(name.c_str(), altName, key, m_caKey, from, to, false);
        // MakeCertificate names the subject itself as issuer. Putting the CA's name there changes
        // signed content, so the certificate has to be signed again.
        X509_set_issuer_name(cert, X509_get_subject_name(m_ca));
        X509_sign(cert, m_caKey, EVP_sha256());
        // The name also forms the file name, so a second certificate of the same name replaces the
        // first.
        const std::string path = m_folder + "/" + name + ".pem";
        WritePem(path, cert, key);
        X509_free(cert);
        EVP_PKEY_free(key);
        return path;
    }

private:
    static EVP_PKEY* NewKey() { return EVP_RSA_gen(2048); }

    X509* MakeCertificate(const char* name, const char* altName, EVP_PKEY* key, EVP_PKEY* signer, long from,
                          long to, bool ca) {
        X509* cert = X509_new();
        // Versions count from zero: 2 stands for X.509 v3, which extensions require.
        X509_set_version(cert, 2);
        // The CA gets serial 1 and the first server certificate 2, so no two from one issuer share
        // a number.
        ASN1_INTEGER_set(X509_get_serialNumber(cert), ++m_serial);
        X509_gmtime_adj(X509_getm_notBefore(cert), from);
        X509_gmtime_adj(X509_getm_notAfter(cert), to);
        X509_set_pubkey(cert, key);
        X509_NAME* subject = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, subject);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        // While the CA itself is being made m_ca is still null, so the certificate serves as its
        // own issuer.
        X509V3_set_ctx(&context, ca ? cert : m_ca, cert, nullptr, nullptr, 0);
        AddExtension(cert, &context, NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
        if (altName) {
            AddExtension(cert, &context, NID_subject_alt_name, altName);
        }
        X509_sign(cert, signer, EVP_sha256());
        return cert;
    }
    static void AddExtension(X509* cert, X509V3_CTX* context, int nid, const char* value) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
        X509_add_ext(cert, extension, -1);
        // X509_add_ext stores a copy, so this one is still ours to free.
        X509_EXTENSION_free(extension);
    }
    static void WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
        FILE* file = std::fopen(path.c_str(), "w");
        PEM_write_X509(file, cert);
        if (key) {
            PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
        }
        std::fclose(file);
    }

    std::string m_folder;
    EVP_PKEY* m_caKey = nullptr;
    X509* m_ca = nullptr;
    long m_serial = 0;
};
