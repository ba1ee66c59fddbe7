/*
 * Finds, adds and updates the description kept for a name. A lookup rewinds the store and then
 * scans it, while an update scans from the cursor first and rewinds only after a miss. When
 * several records share a name, the cursor's position thus decides which one is changed.
 */
#include "library/descriptionstore.h"

#include "library/recordstore.h"

namespace library {

namespace {
bool findName(RecordStore &store, const QByteArray &name) {
    return store.store_find([&] { return store.store_read(RecordStore::kNameField) == name; });
}
} // namespace

bool lookup_description(RecordStore &store, const QByteArray &key) {
    store.store_first();
    return findName(store, key);
}

bool add_description(RecordStore &store, const QByteArray &name, const QByteArray &description) {
    // One change: a failure half-way must not leave a blank record that later lookups would find.
    return store.change_atomically([&] {
        return store.store_add_blank() && store.store_write(RecordStore::kNameField, name) &&
               store.store_write(RecordStore::kDescriptionField, description);
    });
}

UpdateResult update_description(RecordStore &store, const QByteArray &itemName,
                                const QByteArray &description) {
    if (!store.isOpen())
        return UpdateResult::NoStore;
    // The order matters: a hit by the first scan leaves the cursor on that record for the write,
    // whereas lookup_description would move it back to the first record of that name.
    if (findName(store, itemName) || lookup_description(store, itemName))
        return store.store_write(RecordStore::kDescriptionField, description)
                   ? UpdateResult::Updated
                   : UpdateResult::Failed;
    return add_description(store, itemName, description) ? UpdateResult::Added
                                                         : UpdateResult::Failed;
}

} // namespace library
