#!/usr/bin/env bash
# Builds the demo's content from demo/content with the build's own tools.
#   demo/build-content.sh <build-dir> <out-dir>
#
# <out-dir>/keys/       the catalog's Ed25519 key pair, made once (the private key never leaves
#                       this folder)
# <out-dir>/shipped/    what ships with the app: the package set 1.0.0.1 and the signed catalog
#                       with its local bundle of metadata images
# <out-dir>/served/     the content server's files: the newer package set 1.0.0.2 at
#                       static/Update/<channel>/<app version>/ and the newer signed catalog with
#                       the remote bundle (game module, scene DemoMain) at static/Update/Catalog/
# <out-dir>/resources/  the player's resources: the boot scene's values and the catalog's public
#                       key (run-demo.sh adds the analytics templates once the hosts are known)
# Same sources, same bytes: running it again changes nothing the player has cached.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "$1" && pwd)"
out="$2"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

tools="$build/demo/demo-tools.env"
if [[ ! -f "$tools" ]]; then
  echo "build-content: $tools is missing; build the tree first" >&2
  exit 1
fi
# shellcheck source=/dev/null
. "$tools"
for tool in "$DEMO_PACK" "$DEMO_CATALOG" "$DEMO_METAIMAGE" "$DEMO_MODULE"; do
  [[ -f "$tool" ]] || { echo "build-content: $tool is missing; build the tree first" >&2; exit 1; }
done

app_version=1.0.0
channel=GooglePlay
shipped_version=$app_version.1
served_version=$app_version.2
content="$here/content"
stage="$out/stage"
rm -rf "$stage" "$out/shipped" "$out/served"
mkdir -p "$stage" "$out/shipped" "$out/served" "$out/resources"

echo "content: the catalog's signing key"
if [[ ! -f "$out/keys/catalog-private.pem" || ! -f "$out/keys/catalog-public.pem" ]]; then
  mkdir -p "$out/keys"
  chmod 700 "$out/keys"
  "$DEMO_CATALOG" keygen "$out/keys/catalog-private.pem" "$out/keys/catalog-public.pem" | sed 's/^/  /'
else
  echo "  kept the key pair in $out/keys"
fi
cp "$out/keys/catalog-public.pem" "$out/resources/catalog-key.pem"
cp "$here/resources/BootScene.json" "$out/resources/BootScene.json"

# A package set: the base files, the update's files over them for the newer set, and the item table.
stage_packages() {
  local name=$1 table=$2
  local dir="$stage/packages-$name"
  mkdir -p "$dir/Tables"
  cp -r "$content/packages/base/." "$dir/"
  [[ "$name" == base ]] || cp -r "$content/packages/$name/." "$dir/"
  python3 "$here/tools/write_table.py" "$content/tables/$table" "$dir/Tables/Items.bytes"
}
echo "content: package sets $shipped_version (shipped) and $served_version (served)"
stage_packages base items-base.json
stage_packages update items-update.json
"$DEMO_PACK" --input "$stage/packages-base" --output "$out/shipped" \
  --app-version "$app_version" --version "$shipped_version"
served_packages="$out/served/static/Update/$channel/$app_version"
mkdir -p "$served_packages"
"$DEMO_PACK" --input "$stage/packages-update" --output "$served_packages" \
  --app-version "$app_version" --version "$served_version"

echo "content: metadata images"
mkdir -p "$stage/aot"
for description in "$content"/metadata/*.json; do
  "$DEMO_METAIMAGE" "$description" "$stage/aot/$(basename "${description%.json}").meta"
done

# A catalog build: the same local bundle for both, a remote bundle whose release text differs, so
# the shipped catalog is older than the served one and the player updates it.
stage_catalog() {
  local name=$1 release=$2
  local dir="$stage/catalog-$name"
  mkdir -p "$dir/modules"
  cp "$content/catalog/content.json" "$dir/"
  cp -r "$stage/aot" "$dir/aot"
  # The module ships as a release ships it, without its debug information.
  if command -v strip >/dev/null; then
    strip --strip-debug -o "$dir/modules/Wrenfel.Demo.dll" "$DEMO_MODULE"
  else
    cp "$DEMO_MODULE" "$dir/modules/Wrenfel.Demo.dll"
  fi
  cp "$content/catalog/release-$name.txt" "$dir/release.txt"
  "$DEMO_CATALOG" build "$dir" --out "$stage/catalog-$name-out" --key "$out/keys/catalog-private.pem" \
    --release "$release" >/dev/null
}
echo "content: the signed catalogs (shipped and served) and their bundles"
# The served catalog is the later release: players refuse an update older than what they hold.
stage_catalog shipped 1
stage_catalog server 2
cp -r "$stage/catalog-shipped-out/shipped" "$out/shipped/catalog"
mkdir -p "$out/served/static/Update"
cp -r "$stage/catalog-server-out/remote" "$out/served/static/Update/Catalog"
if ! cmp -s "$stage/catalog-shipped-out/shipped/boot.bundle" "$stage/catalog-server-out/shipped/boot.bundle"; then
  echo "build-content: the two catalog builds disagree on the local bundle" >&2
  exit 1
fi
rm -rf "$stage"

( cd "$out" && find shipped served -type f | sort | sed 's/^/  /' )
