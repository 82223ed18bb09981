#!/usr/bin/env bash
# Builds the standalone program (installing what the build needs first) and starts it.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$repo/scripts/install-deps.sh"

build="$repo/build/release"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARDEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target VardelStudio_Standalone vardel_factory_content vardel_service_program vardel_service_content

# The factory package, made by the build when its recipes change, installed when it differs.
"$repo/scripts/install-factory-content.sh" "$build/factory/content"

# The editor's pages, into the product data folder.
"$repo/scripts/build-pages.sh"
"$repo/scripts/install-pages.sh"

# The local web service the program signs in to: the deployment file names it (its origin,
# program and content), and it is started now; the program and the plug-in start it again
# when it has ended. A deployment file that names another service is left as it is.
"$build/service/Vardel Studio Service" --deploy --content "$build/service/content"

program="$build/VardelStudio_artefacts/Release/Standalone/Vardel Studio"
# vardel-studio:// links (sign-in) start this program, or reach the one that runs.
"$repo/scripts/install.sh" "$program"

exec "$program" "$@"
