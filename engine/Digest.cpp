/*
 * Hashes a stream of bytes with one of two engines, picked once in the constructor: a kind that
 * EVP knows gets a context, and a null context is what sends add() and result() to the running
 * CRC32.
 */
#include "Digest.h"

#include <QtEndian>

#include <isa-l/crc.h>
#include <openssl/evp.h>

#include <new>

namespace {

const EVP_MD *algorithmOf(DigestKind kind)
{
    switch (kind) {
    case DigestKind::Md5:
        return EVP_md5();
    case DigestKind::Sha1:
        return EVP_sha1();
    case DigestKind::Sha256:
        return EVP_sha256();
    case DigestKind::Sha512:
        return EVP_sha512();
    case DigestKind::Crc32:
        break;
    }
    return nullptr;
}

} // namespace

void Digest::ContextDeleter::operator()(evp_md_ctx_st *context) const noexcept
{
    EVP_MD_CTX_free(context);
}

Digest::Digest(DigestKind kind)
    : m_kind(kind)
{
    if (const EVP_MD *algorithm = algorithmOf(kind)) {
        m_context.reset(EVP_MD_CTX_new());
        // A context that can't be made or started ends construction, so a null one keeps its
        // single meaning.
        if (!m_context || EVP_DigestInit_ex2(m_context.get(), algorithm, nullptr) != 1)
            throw std::bad_alloc();
    }
}

Digest::~Digest() = default;

void Digest::add(const char *bytes, qint64 size)
{
    // Both take their lengths in narrower types than a block may have.
    constexpr qint64 kStep = qint64 {1} << 30;
    // A size of zero runs no step, so a null pointer may come with it; 2.5 GiB goes in as 1, 1 and
    // 0.5 GiB.
    for (qint64 done = 0; done < size; done += kStep) {
        const qint64 step = std::min(kStep, size - done);
        const auto *data = reinterpret_cast<const unsigned char *>(bytes + done);
        if (m_context)
            EVP_DigestUpdate(m_context.get(), data, static_cast<size_t>(step));
        else
            m_crc = crc32_gzip_refl(m_crc, data, static_cast<quint64>(step));
    }
}

QByteArray Digest::result()
{
    if (!m_context) {
        QByteArray crc(4, Qt::Uninitialized);
        // 0x12345678 becomes the bytes 12 34 56 78 whatever the host's byte order.
        qToBigEndian(m_crc, crc.data());
        return crc;
    }
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context.get(), reinterpret_cast<unsigned char *>(digest.data()), &length);
    // The buffer fits the longest digest; a SHA-256 is cut to its 32 bytes.
    digest.resize(length);
    return digest;
}
