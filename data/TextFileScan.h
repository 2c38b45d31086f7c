#ifndef TARNWICK_DATA_TEXTFILESCAN_H
#define TARNWICK_DATA_TEXTFILESCAN_H

#include "protocol/TextColumns.h"

#include <QString>

// Reads what the data lines of a delimited text file hold before it is
// loaded, so that the store's column format can be chosen to keep them.
namespace TextFileScan {

// The value columns of the file's data lines (its type and delimiter by its
// name), up to the first line a loader would stop at; header and empty
// lines are passed over. False when it is no text file or cannot be read.
bool columnsOf(const QString& path, TextColumns* columns);

} // namespace TextFileScan

#endif
