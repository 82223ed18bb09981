#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vardel::ml
{
    /** A process-wide instance that lives while someone holds it: get() hands out the live one
        or makes a new one, under a spin lock; the holder itself keeps only a weak reference. */
    template <typename Type>
    class SharedInstance
    {
    public:
        template <typename Make>
        std::shared_ptr<Type> get (Make&& make)
        {
            const juce::SpinLock::ScopedLockType scope (lock);

            if (auto live = instance.lock())
                return live;

            std::shared_ptr<Type> made = make();
            instance = made;
            return made;
        }

        std::shared_ptr<Type> get() { return get ([] { return std::make_shared<Type>(); }); }

    private:
        juce::SpinLock lock;
        std::weak_ptr<Type> instance;
    };
}
