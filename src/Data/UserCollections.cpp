/*
 * Opens the store on the given root or default folder.
 */
#include "Data/UserCollections.h"

#include "Platform/Paths.h"

UserCollections::UserCollections(std::optional<QString> root)
    : m_store(root ? *root : Paths::appSupport() + QStringLiteral("/UserCollections"))
{
}
