#pragma once

#include "JoinChecks.h"

#include <QByteArray>

#include <memory>

struct evp_md_ctx_st;

// One running digest of a kind the checks name: CRC32 through ISA-L (its
// folding with carry-less multiplies runs at several times libdeflate's
// speed here), the others through OpenSSL's EVP.
class Digest
{
public:
    explicit Digest(DigestKind kind);
    ~Digest();
    Q_DISABLE_COPY_MOVE(Digest)

    void add(const char *bytes, qint64 size);
    // The raw digest of every byte added (a CRC32 most significant byte
    // first); the digest is spent.
    QByteArray result();

private:
    struct ContextDeleter
    {
        void operator()(evp_md_ctx_st *context) const noexcept;
    };

    DigestKind m_kind;
    quint32 m_crc = 0;
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> m_context;
};
