/* Compiles the header of the store's element and attribute names alone as C. */
#include "ambrel/store_schema.h"

const char ambrel_store_schema_alone_c[] = AMBREL_ROOT_ELEMENT AMBREL_ID_ATTRIBUTE;
