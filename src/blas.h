#pragma once
// The CBLAS interface of the library chosen at configure time, through that
// library's own header: the integer type of cblas_idamax differs between them.
// ATLAS's header declares its functions without C linkage for C++.
extern "C" {
#include VFI_CBLAS_HEADER
}
