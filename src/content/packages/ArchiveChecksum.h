#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** An MD5 digest fed in pieces (a download hashes its bytes as they arrive). */
class Md5Digest
{
public:
    Md5Digest();
    ~Md5Digest();

    void update (const void* data, size_t size);
    /** 32 lower-case hexadecimal digits; the digest starts again afterwards. */
    juce::String finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (Md5Digest)
};

/** The MD5 of a whole file as 32 lower-case hexadecimal digits; empty when it cannot be read. */
juce::String md5OfFile (const juce::File& file);
