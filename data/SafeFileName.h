#ifndef TARNWICK_DATA_SAFEFILENAME_H
#define TARNWICK_DATA_SAFEFILENAME_H

#include <QString>

// Names that come from a meter (its own name, SD-card file names) end up in
// paths. Every such path is built here, so that a hostile or garbled name can
// never reach a file outside its folder. The caller transforms the name first
// (lower case, blanks to "_", as its own rule says); nothing here changes it.
namespace SafeFileName {

// False for an empty name, ".", "..", and any name holding '/', '\\', ':'
// or a control character.
bool isSafeName(const QString& name);

// Sets *path to folder + "/" + name + suffix and returns true when the name is
// safe, the folder is absolute and the result lies directly inside it.
// Otherwise traces the name, leaves *path untouched and returns false, so the
// caller creates, reads or deletes nothing for it.
bool pathInFolder(const QString& folder, const QString& name, QString* path,
                  const QString& suffix = QString());

} // namespace SafeFileName

#endif
