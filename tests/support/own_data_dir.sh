#!/bin/sh
# Runs a test program with QUORVAN_DATA_DIR naming a fresh folder of its own, removed afterwards.
# ctest runs each test of a program as a process of its own, side by side with the others: the
# qv-dev runs of one test must not share the data folder with another's, since qv-dev refuses a
# folder that another process has open.
#   own_data_dir.sh PROGRAM [ARG...]
dir=$(mktemp -d "${TMPDIR:-/tmp}/quorvan-data-XXXXXX") || exit 1
QUORVAN_DATA_DIR=$dir/data "$@"
status=$?
rm -rf "$dir"
exit $status
