# The device solve split across the ranks of an MPI job (-DVFI_MPI=ON), on
# Open MPI or any other MPI that FindMPI finds (scripts/deps.sh --mpi
# installs Debian's Open MPI). vfi_mpi holds the job's messaging; vfi-solution
# then solves as one job, started by mpirun or on its own as a job of one.
option(VFI_MPI "Split vfi-solution's device solve across the ranks of an MPI job" OFF)

if(VFI_MPI)
  find_package(MPI REQUIRED COMPONENTS CXX)
  message(STATUS "MPI: ${MPI_CXX_LIBRARY_VERSION_STRING}")
  find_program(VFI_MPIEXEC NAMES mpirun mpiexec HINTS ${MPI_HOME}/bin)
endif()
