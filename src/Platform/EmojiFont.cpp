#include "Platform/EmojiFont.h"

#include <QFontDatabase>
#include <QStringList>

QString EmojiFont::family()
{
    static const QString family = [] {
        const QString noto = QStringLiteral("Noto Color Emoji");
        return QFontDatabase::families().contains(noto) ? noto : QString();
    }();
    return family;
}
