/*
 * Computes MD5 digests with OpenSSL's EVP interface, either from pieces handed in by a caller or
 * from a whole file read in blocks.
 */
#include "content/packages/ArchiveChecksum.h"

#include <openssl/evp.h>

struct Md5Digest::Impl
{
    // The context's member initialiser runs before this body, so reset() already has a context to
    // start.
    Impl() { reset(); }
    ~Impl() { EVP_MD_CTX_free (context); }

    void reset() { EVP_DigestInit_ex (context, EVP_md5(), nullptr); }

    EVP_MD_CTX* context = EVP_MD_CTX_new();
};

Md5Digest::Md5Digest() : impl (std::make_unique<Impl>()) {}
Md5Digest::~Md5Digest() = default;

void Md5Digest::update (const void* data, size_t size)
{
    EVP_DigestUpdate (impl->context, data, size);
}

juce::String Md5Digest::finish()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex (impl->context, digest, &length);
    // A finalised context takes no more data until it is initialised again.
    impl->reset();
    return juce::String::toHexString (digest, (int) length, 0);
}

juce::String md5OfFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk() || file.isDirectory())
        return {};

    Md5Digest digest;
    juce::HeapBlock<char> buffer (1 << 20);

    for (;;)
    {
        const auto read = in.read (buffer.get(), 1 << 20);
        // A read error discards the partial digest, so it cannot pass for the file's.
        if (read < 0)
            return {};
        if (read == 0)
            break;
        digest.update (buffer.get(), (size_t) read);
    }

    return digest.finish();
}
