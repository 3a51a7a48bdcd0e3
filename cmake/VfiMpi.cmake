# The device solve split across the ranks of an MPI job (-DVFI_MPI=ON), on
# Open MPI or any other MPI that FindMPI finds (scripts/deps.sh --mpi
# installs Debian's Open MPI). vfi_mpi holds the job's messaging; vfi-solution
# then solves as one job, started by mpirun or on its own as a job of one.
option(VFI_MPI "Split vfi-solution's device solve across the ranks of an MPI job" OFF)

if(VFI_MPI)
  find_package(MPI REQUIRED COMPONENTS CXX)
  message(STATUS "MPI: ${MPI_CXX_LIBRARY_VERSION_STRING}")
  # Open MPI takes its installation prefix from the path it was started by:
  # /bin/mpirun (through a /bin that links to /usr/bin) would name "/".
  get_filename_component(VFI_MPIEXEC "${MPIEXEC_EXECUTABLE}" REALPATH)
  message(STATUS "MPI jobs start with ${VFI_MPIEXEC}")
endif()
