#include "ptx_ptxtree.h"
