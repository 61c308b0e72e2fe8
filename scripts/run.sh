#!/usr/bin/env bash
# Installs what is missing, builds, prepares the program folder and starts the program there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
RB_SKIP_FUZZ=1 scripts/build.sh
folder="${RODAVANTIS_HOME:-$HOME/Rodavantis}"
exec build/app/rodavantis --install "$folder"
