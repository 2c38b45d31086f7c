/*
 * Registers fallback families for two font names, so Qt uses a listed family, tried in order, when
 * the named one is missing.
 */
#include "ui/FontSubstitutions.h"

#include <QFont>
#include <QStringList>

namespace FontSubstitutions {

void install()
{
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               { QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans") });
    QFont::insertSubstitutions(QStringLiteral("Lucida Console"),
                               { QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono") });
}

} // namespace FontSubstitutions
