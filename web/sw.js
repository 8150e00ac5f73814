// Keeps the build, its built-in levels (inside the data file) and the levels and pictures the
// game has downloaded, so the game starts and plays with the network off. A new build (another
// version below, written by scripts/web) replaces the old build's cache.
"use strict";
const VERSION = "@VERSION@";
const BUILD_FILES = @FILES@;
const BUILD_CACHE = "glyphfall-build-" + VERSION;
const LEVEL_CACHE = "glyphfall-levels";

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(BUILD_CACHE).then((cache) => cache.addAll(BUILD_FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((n) => n.startsWith("glyphfall-build-") && n !== BUILD_CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

function isLevelContent(url) {
  return url.pathname.startsWith("/arpic/") || url.pathname.startsWith("/ar/arpic/") || url.pathname === "/arorvalen.json";
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== location.origin) return;
  const scope = new URL(self.registration.scope);
  if (url.pathname.startsWith(scope.pathname)) {
    // The page first from the network (a new build), else from the cache; hashed files from
    // the cache, which they never leave for a newer copy.
    const page = url.pathname === scope.pathname || url.pathname.endsWith("/index.html");
    if (page) {
      event.respondWith(fetch(request).then((response) => {
        const copy = response.clone();
        caches.open(BUILD_CACHE).then((cache) => cache.put(scope.pathname, copy));
        return response;
      }).catch(() => caches.match(scope.pathname, { ignoreSearch: true })));
    } else {
      event.respondWith(caches.match(request, { ignoreSearch: true }).then((hit) => hit || fetch(request)));
    }
    return;
  }
  if (isLevelContent(url)) {
    // Downloaded levels: fresh when the network answers, the kept copy when it does not.
    event.respondWith(fetch(request).then((response) => {
      if (response.ok) {
        const copy = response.clone();
        caches.open(LEVEL_CACHE).then((cache) => cache.put(request, copy));
      }
      return response;
    }).catch(() => caches.match(request).then((hit) => hit || Response.error())));
  }
});
