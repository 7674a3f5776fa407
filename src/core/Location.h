#pragma once

#include <QString>
#include <QUrl>

// The URL that the browser loads for a location: about:blank for an empty (or blank)
// location; a file URL for an absolute path or an existing file; text with a scheme as it stands;
// anything else completed the way a browser's address bar completes it. Raises EngineError, with
// the URL's own error description, for a location that cannot become a valid URL.
QUrl locationToUrl(const QString &location);

// Schemes whose requests never leave the machine: local files, inline data, blobs made by the
// page, Qt resources, and the engine's own pages. While offline only these are fetched.
bool isLocalScheme(const QString &scheme);
