# Sourced by scripts/run_sample.sh and scripts/test.sh: the build both
# commands share, so that the test command builds on what the run command
# built (the same folder build/, the same CMake settings) and compiles only
# what that left out.
#
# KORT_BUILD_JOBS: the number of build jobs (and of tests run at once by
# the test command); default: every core.
kort_jobs=${KORT_BUILD_JOBS:-$(nproc 2>/dev/null || echo 4)}
case $kort_jobs in
  '' | *[!0-9]* | 0)
    echo "KORT_BUILD_JOBS must be a whole number of jobs above 0 (it is '$kort_jobs')" >&2
    exit 2
    ;;
esac
# A compiler cache, where the machine has one, makes the later builds cheap
# (read by CMake when it first configures a build folder).
if command -v ccache >/dev/null 2>&1; then export CMAKE_CXX_COMPILER_LAUNCHER=ccache; fi

# Configures build/: RelWithDebInfo, warnings as errors.
kort_configure_build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORT_WERROR=ON
}
