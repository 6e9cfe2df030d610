#!/usr/bin/env bash
# Restores the WebView2 SDK (NuGet package Microsoft.Web.WebView2, pinned below) with the
# machine's dotnet client into <build>/webview2-sdk, through a project file that only
# references it. Prints the package folder. Nothing of the SDK is kept in the repository.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build-windows}
version=1.0.4314.35
mkdir -p "$build_dir"
sdk=$(cd "$build_dir" && pwd)/webview2-sdk
package=$sdk/packages/microsoft.web.webview2/$version

if [ ! -f "$package/build/native/include/WebView2.h" ]; then
  command -v dotnet >/dev/null || { echo "dotnet is needed to restore the WebView2 SDK" >&2; exit 1; }
  export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
  framework=net$(dotnet --version | cut -d. -f1).0
  mkdir -p "$sdk/project"
  cat > "$sdk/project/webview2-sdk.csproj" <<PROJECT
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>$framework</TargetFramework>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="Microsoft.Web.WebView2" Version="$version" />
  </ItemGroup>
</Project>
PROJECT
  dotnet restore "$sdk/project/webview2-sdk.csproj" --packages "$sdk/packages" >&2
fi
for file in build/native/include/WebView2.h build/native/include/WebView2EnvironmentOptions.h \
  build/native/x64/WebView2Loader.dll; do
  [ -f "$package/$file" ] || { echo "the WebView2 SDK lacks $file" >&2; exit 1; }
done
echo "$package"
