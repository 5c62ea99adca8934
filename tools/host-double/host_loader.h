// Kept for the files that include the host double by its former name.
#pragma once

#include "host_double.h"
