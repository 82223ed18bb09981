#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <map>
#include <vector>

/** What a page request is answered with: the bytes and their MIME type, either of which may
    be empty. An empty resource is answered as "not found". */
struct PageResource
{
    std::vector<std::byte> data;
    juce::String mimeType;

    bool isEmpty() const noexcept { return data.empty(); }
};

/** File extension (without the dot, case-sensitive) to MIME type of the page files. */
const std::map<juce::String, juce::String>& webResourceMimeTypes();

/** The page files: "ClientResources/dist" in the product data folder. */
juce::File getPageFilesFolder();

/** The file a request path names inside the page files (a path without any "." names
    "index.html"); no file for a path that could leave the folder: one holding a ".." segment,
    a backslash, a control character or an empty segment, or one that does not resolve inside
    the folder. The path is taken as it is, already decoded once. */
juce::File resolvePageFile (const juce::String& requestPath, const juce::File& pageFiles);

/** Answers a page request from the page files folder; every failure (a refused path, a missing,
    unreadable or truncated file, an extension outside webResourceMimeTypes) is an empty
    resource with an empty MIME type. Keeps no state, so any thread may call it. */
PageResource servePageResource (const juce::String& requestPath);
PageResource servePageResource (const juce::String& requestPath, const juce::File& pageFiles);
