/*
 * Checks that a label's edits reach a custom parameter through the attachment, that changes to the
 * parameter's node do not come back to the label, and that the link ends with the attachment's
 * lifetime.
 */
#include "panels/LabelCustomParameterAttachment.h"
#include "constants/StateIds.h"

#include <gtest/gtest.h>

namespace ids = vardel::ids;
using vardel::CustomParameter;

namespace
{
juce::ValueTree makeNode (const juce::var& value)
{
    return juce::ValueTree (ids::CUSTOMPARAM, { { ids::id, "Label" }, { ids::value, value } });
}
}

TEST (LabelCustomParameterAttachment, EditsOfTheLabelWriteTheValue)
{
    auto node = makeNode ("Macro 1");
    CustomParameter parameter (node, ids::value, nullptr);
    std::vector<juce::var> heard;
    parameter.onChange = [&] (const juce::var& v) { heard.push_back (v); };

    juce::Label label, other;
    {
        vardel::LabelCustomParameterAttachment attachment (label, parameter);
        EXPECT_EQ (label.getText(), "Macro 1");

        // The synchronous notification runs the attachment before the next line, so no message
        // loop is needed here.
        label.setText ("Cutoff", juce::sendNotificationSync);
        EXPECT_EQ (parameter.getValue().toString(), "Cutoff");
        ASSERT_EQ (heard.size(), 1u);
        EXPECT_EQ (heard[0].toString(), "Cutoff");

        // The label does not follow the value.
        node.setProperty (ids::value, "Set elsewhere", nullptr);
        EXPECT_EQ (label.getText(), "Cutoff");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // The attachment went out of scope above, so this edit must leave the node's last value alone.
    label.setText ("After", juce::sendNotificationSync);
    EXPECT_EQ (parameter.getValue().toString(), "Set elsewhere");
}
