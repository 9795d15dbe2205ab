// Built-in texts of the cloud client. None is a secret: keys, key-pair ids and access keys come
// from .vekawsconfig.ini only.
#pragma once

// The CDN's public domain; a distribution's address is "https://" + distribution + this + "/".
constexpr char kCdnDomainSuffix[] = ".cloudfront.net";
// The distribution the update checker asks when the configuration names none.
constexpr char kDefaultDistribution[] = "d1vekupdates01";
// The update manifest's name unless the configuration names another.
constexpr char kDefaultManifestFile[] = "application_release_01.json";
