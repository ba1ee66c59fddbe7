#pragma once
// Descriptions of the library's functions in the record store: a record belongs to a tree item
// through an equal name, compared byte for byte.

#include <QByteArray>

namespace library {

class RecordStore;

// True when a record named key exists; the cursor is then on the first such record in store order,
// otherwise on the first record.
bool lookup_description(RecordStore &store, const QByteArray &key);
// Appends a record for name, whole or not at all; false (store error set) when it could not be
// written, and the store and its cursor are then as they were.
bool add_description(RecordStore &store, const QByteArray &name, const QByteArray &description);

enum class UpdateResult { Updated, Added, NoStore, Failed };
// Stores description in the record named itemName, searched from the cursor onwards and then from
// the first record; when there is none, a record is added, so a saved description is never dropped.
UpdateResult update_description(RecordStore &store, const QByteArray &itemName,
                                const QByteArray &description);

} // namespace library
