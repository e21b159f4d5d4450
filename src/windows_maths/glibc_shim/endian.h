#include "glibc_internal.h"
