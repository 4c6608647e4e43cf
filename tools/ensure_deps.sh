#!/usr/bin/env bash
# Makes sure the build tools and libraries are installed. Installs what is
# missing with apt-get when run as root; otherwise prints the line to run.
# Usage: ensure_deps.sh [extra package ...] [--optional command ...]
# Optional commands (such as multiqc, which a test uses when present) are
# installed along when run as root, and otherwise only mentioned.
set -euo pipefail

missing=()
optional=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_header() { echo "#include <$1>" | ${CXX:-c++} -x c++ -E - >/dev/null 2>&1; }

have_cmd cmake || missing+=(cmake)
have_cmd ninja || missing+=(ninja-build)
have_cmd c++ || missing+=(g++)
have_cmd make || missing+=(make)
# The workflow that splits a run over jobs (workflow/Snakefile) and its test.
have_cmd snakemake || missing+=(snakemake)
# The tests read the VCF files of verilap --vcf with bcftools.
have_cmd bcftools || missing+=(bcftools)
if have_cmd c++; then
  have_header zlib.h || missing+=(zlib1g-dev)
  have_header isa-l/igzip_lib.h || missing+=(libisal-dev)
  have_header gtest/gtest.h || missing+=(libgtest-dev)
  # verilap --vcf writes VCF and BCF with htslib; BGZF read files are inflated with it.
  have_header htslib/vcf.h || missing+=(libhts-dev)
  # GCC ships omp.h in its version's libgcc-N-dev (libgomp1 is only the runtime).
  have_header omp.h || missing+=("libgcc-$(c++ -dumpversion | cut -d. -f1)-dev")
else
  missing+=(zlib1g-dev libisal-dev libgtest-dev libhts-dev)
fi
extras=()
for ((i = 1; i <= $#; i++)); do
  if [ "${!i}" = --optional ]; then
    for ((i++; i <= $#; i++)); do have_cmd "${!i}" || optional+=("${!i}"); done
  else
    extras+=("${!i}")
  fi
done
for extra in "${extras[@]+"${extras[@]}"}"; do
  case "$extra" in
    libbenchmark-dev) have_header benchmark/benchmark.h || missing+=(libbenchmark-dev) ;;
    isal) have_cmd igzip || missing+=(isal) ;;
    clang) have_cmd clang++ || missing+=(clang) ;;
    libclang-rt-dev) { have_cmd clang++ && echo 'int main(){}' | clang++ -x c++ -fsanitize=fuzzer-no-link - -o /dev/null 2>/dev/null; } || missing+=(libclang-rt-dev) ;;
    libomp-dev) { have_cmd clang++ && echo '#include <omp.h>' | clang++ -fopenmp -x c++ -E - >/dev/null 2>&1; } || missing+=(libomp-dev) ;;
    *) have_cmd "$extra" || missing+=("$extra") ;;
  esac
done

if [ "$(id -u)" -eq 0 ] && have_cmd apt-get; then
  missing+=("${optional[@]+"${optional[@]}"}")
elif [ ${#optional[@]} -gt 0 ]; then
  echo "Optional, not installed: ${optional[*]} (sudo apt-get install -y ${optional[*]}); the tests that use them are skipped" >&2
fi
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ] && have_cmd apt-get; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || true
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing build dependencies. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
