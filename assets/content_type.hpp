// The media type an asset is served with.
#pragma once
#include <optional>
#include <string_view>

namespace tamblin::assets {

// The media type of a well-known binary format recognised by its leading
// bytes, or nothing. Text formats (HTML, CSS, JavaScript) are never
// recognised here.
std::optional<std::string_view> sniff_content_type(std::string_view body);

// The media type for the text after the path's last "."; "text/html" for an
// unknown extension or none.
std::string_view content_type_for_extension(std::string_view path);

// Leading bytes first (skipped for ".svg", whose text would mislead), then
// the extension.
std::string_view content_type(std::string_view path, std::string_view body);

}  // namespace tamblin::assets
