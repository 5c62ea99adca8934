/*
 * The files of the Ambrel store, for a host or a tool that looks at them:
 * the store file lies in the directory that was the host's working
 * directory at Open, and its companions beside it, named by a suffix
 * appended to its name.
 *
 *   AMBREL_STORE_FILE                         the store
 *   AMBREL_STORE_FILE AMBREL_PENDING_SUFFIX   the text of a save being written
 *   AMBREL_STORE_FILE AMBREL_BACKUP_SUFFIX    the previous store file while a
 *                                             save moves the new one into place
 *   AMBREL_STORE_FILE AMBREL_UNREADABLE_SUFFIX, then ".1", ".2", ...
 *                                             a store file that did not load,
 *                                             kept aside under the first free name
 *
 * Plain C, no other header needed.
 */
#ifndef AMBREL_STORE_FILES_H
#define AMBREL_STORE_FILES_H

#define AMBREL_STORE_FILE "ambrel.xml"
#define AMBREL_PENDING_SUFFIX ".pending"
#define AMBREL_BACKUP_SUFFIX ".bak"
#define AMBREL_UNREADABLE_SUFFIX ".unreadable"

#endif /* AMBREL_STORE_FILES_H */
