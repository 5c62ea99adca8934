/* Compiles the header of the store's file names alone as C. */
#include "ambrel/store_files.h"

const char ambrel_store_files_alone_c[] = AMBREL_STORE_FILE AMBREL_PENDING_SUFFIX;
