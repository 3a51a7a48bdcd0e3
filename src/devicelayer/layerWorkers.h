#pragma once
// The device layer's pool of workers, which runs the blocks of a launch and
// the elements of a vector operation.
#if !defined(VFI_DEVICELAYER_FACE)
#error "include devicelayer.h, the device layer's face, not its parts"
#endif

namespace devicelayer {

inline constexpr int maxWorkers = 1024;
// Workers for the following operations, the calling thread included;
// n is taken into 1 .. maxWorkers.
void setWorkers(int n);
int workers();  // worker threads the next launch will use
// Null, or why fewer worker threads could be started than were asked for
// (the system refused one): the pool then runs on the calling thread alone,
// and a solve is to fail with this message rather than run on fewer.
const char* workersProblem();
int usableCores();  // cores this process may run on (its affinity mask), at most maxWorkers

}  // namespace devicelayer
