/*
 * Defines the login window factory, whose result is a null pointer.
 */
#include "ui/views/LoginEditorBase.h"

std::unique_ptr<LoginEditorBase> createLoginWindow (WebManager&)
{
    return nullptr;
}
