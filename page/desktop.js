// Bridge script for the service's pages (Tamblin @TAMBLIN_VERSION@).
(() => {
  "use strict";
  const serviceDomain = "@TAMBLIN_SERVICE_DOMAIN@";
  const host = window.location.hostname;
  if (host !== serviceDomain && !host.endsWith("." + serviceDomain)) return;
})();
