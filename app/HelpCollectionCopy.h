#ifndef TARNWICK_APP_HELPCOLLECTIONCOPY_H
#define TARNWICK_APP_HELPCOLLECTIONCOPY_H

#include <QString>

// The user's own copy of the installed help collection. The help engine
// writes into the collection it works on (its index tables, the current
// filter), and an installed program's folder is not the user's to write. The
// copy is Qt Help's own, which keeps the documentation files registered where
// they are installed; it is made anew whenever the installed collection is no
// longer the file it was made from.
class HelpCollectionCopy
{
public:
    // "<program folder>/help/index.qhc".
    static QString installedPath();
    // "<application data folder>/help/index.qhc"; empty without such a folder.
    static QString userPath();

    // Makes copy from installed unless it is already a copy of that very
    // file. False when installed is no collection with documentation, or when
    // the copy cannot be made; then no copy is left.
    static bool bringUpToDate(const QString& installed, const QString& copy);
};

#endif
