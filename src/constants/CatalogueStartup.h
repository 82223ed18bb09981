#pragma once

namespace vardel::constants
{
    /** Builds every catalogue once, during static initialisation, before the application
        object or a plug-in instance exists.

        Each catalogue is a function-local static, so a catalogue used by another static
        initialiser is built on first use whatever the order of the translation units. Every
        catalogue header includes this one; its inline instance below makes the first
        initialised translation unit that uses any catalogue build them all. */
    class CatalogueStartup
    {
    public:
        CatalogueStartup();

        /** True when the catalogues were built before a JUCE application object existed. */
        static bool wereBuiltBeforeApplication() noexcept;
    };

    inline const CatalogueStartup catalogueStartup;
}
