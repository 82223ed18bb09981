#pragma once

#include "app/VersionChecker.h"
#include "support/FakeWebService.h"

#include <memory>
#include <string>

namespace vardel::test
{
    /** The update documents' paths on the update server. */
    inline const std::string updateVersionPath = "/Version+Files/VS_Version_Number.txt";
    inline const std::string updateDescriptionPath = "/Version+Files/VS_Version_Description.txt";

    /** A checker of the running version "3.2.1" that reads both documents from the fake and
        keeps its files in the folder. */
    inline std::unique_ptr<VersionChecker> makeCheckerFor (const FakeWebService& fake, const juce::File& folder)
    {
        return std::make_unique<VersionChecker> ("3.2.1", juce::URL (fake.getOrigin() + juce::String (updateVersionPath)),
                                                 juce::URL (fake.getOrigin() + juce::String (updateDescriptionPath)),
                                                 folder.getFullPathName());
    }
}
