# The domains and addresses of the service, for a deployment to override: cmake -DQX_PRODUCTION_DOMAINS=...
# The defaults lie under reserved names, so that no secret can reach a host that a stranger could register.
set(QX_SETTINGS "")
macro(qx_setting name default help)
  set(${name} "${default}" CACHE STRING "${help}")
  list(JOIN ${name} "\",\"" values)
  list(APPEND QX_SETTINGS "${name}=\"${values}\"")
endmacro()

qx_setting(QX_PRODUCTION_DOMAINS "torvane.example;torvane-ca.example;torvane-eu.example;torvane-ent.example"
           "Production domains; the first is the default")
qx_setting(QX_STAGING_DOMAINS "torvane-staging.test" "Staging domains")
qx_setting(QX_DEVELOPMENT_DOMAINS "torvane-dev.test;torvane-dev-ca.test;torvane-dev-eu.test" "Development domains")
qx_setting(QX_TEST_DOMAINS "torvane-qa.test;torvane-qa-ca.test;torvane-qa-eu.test" "Test domains")
qx_setting(QX_LOCAL_DOMAINS "torvane.localhost" "Domains of a service on this machine")

qx_setting(QX_WEB_SITE "torvane.example" "Host of the web site")
qx_setting(QX_ITEM_LINK_HOST "start.torvane.example" "Host of item links")
qx_setting(QX_EXAMPLE_SIGN_IN_ADDRESS "example.torvane.example" "Example in the sign-in address prompt")
qx_setting(QX_DOWNLOAD_PAGE_URL "https://torvane.example/downloads" "Download page")
qx_setting(QX_DOCUMENTATION_URL "https://developer.torvane.example" "Documentation")
qx_setting(QX_SUPPORT_URL "https://support.torvane.example" "Support")
qx_setting(QX_UPDATE_CHECK_URL "https://updates.torvane.example" "Update check")
qx_setting(QX_RELEASE_DOWNLOAD_URL "https://downloads.torvane.example" "Release downloads and credits page")
qx_setting(QX_BACKUP_DOWNLOAD_URL "https://downloads-backup.torvane.example" "Backup for release downloads")

set_source_files_properties(src/core/settings/settings.cpp PROPERTIES COMPILE_DEFINITIONS "${QX_SETTINGS}")
