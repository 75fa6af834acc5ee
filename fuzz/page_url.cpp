// Page addresses as the permission check and the page-load hook read them.
#include "permissions/page_url.hpp"
#include "permissions/permissions.hpp"
#include "fuzz/input.hpp"
#include "shell/service_pages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view address = tamblin::fuzz::text_of(data, size);
  (void)tamblin::permissions::parse_page_url(address);
  (void)tamblin::permissions::origin_of(address);
  (void)tamblin::is_service_host(tamblin::url_host(address), "tamblin.app");
  (void)tamblin::may_request_devices(address, "tamblin.app");
  return 0;
}
