# Read by cpack: the package puts the menu entry, icons, metainfo and launcher under /usr.
set(ENV{TESSARINE_INTEGRATION_PREFIX} /usr)
