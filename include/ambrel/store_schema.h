/*
 * The names in the Ambrel store document and in the deltas merged into it,
 * for a host or a tool that reads or writes either. Names are exact and
 * case-sensitive; the module takes the first element of a name.
 *
 * The store document, as the module repairs it:
 *
 *   AMBREL_ROOT_ELEMENT              Delta = 0 (a loaded root keeps its own name)
 *     AMBREL_GROUPS_ELEMENT          ID = module id, IsSupported = 1
 *       AMBREL_GROUP_ELEMENT         by Name, and whether it carries Map
 *     AMBREL_VIEWS_ELEMENT           ID = module id
 *       AMBREL_VIEW_ELEMENT          by Name; may hold one AMBREL_LAYOUT_ELEMENT
 *       AMBREL_FOLDER_ELEMENT        by Name; views and folders again
 *       AMBREL_USER_VIEWS_ELEMENT    one user's tree, by Username or ID
 *       AMBREL_USER_GROUP_VIEWS_ELEMENT  one user group's tree, by ID
 *     AMBREL_LAYOUTS_ELEMENT         ID = module id
 *       AMBREL_LAYOUT_ELEMENT        by Name
 *     each section container         ID = module id, IsSupported = 1
 *       its entries                  by ID
 *
 * A delta's root carries a non-zero Delta and the same containers, of which
 * only those whose ID is the module id are merged; its AMBREL_USERS_ELEMENT
 * holds the account changes. The registration document the module sends at
 * Open is AMBREL_ROOT_ELEMENT over AMBREL_MODULES_ELEMENT over
 * AMBREL_MODULE_ELEMENT.
 *
 * Plain C, no other header needed.
 */
#ifndef AMBREL_STORE_SCHEMA_H
#define AMBREL_STORE_SCHEMA_H

/* The root and the containers every store holds. */
#define AMBREL_ROOT_ELEMENT "Kalmo"
#define AMBREL_GROUPS_ELEMENT "Groups"
#define AMBREL_VIEWS_ELEMENT "Views"
#define AMBREL_LAYOUTS_ELEMENT "Layouts"

/* What the containers hold. */
#define AMBREL_GROUP_ELEMENT "Group"
#define AMBREL_VIEW_ELEMENT "View"
#define AMBREL_FOLDER_ELEMENT "Folder"
#define AMBREL_USER_VIEWS_ELEMENT "UserViews"
#define AMBREL_USER_GROUP_VIEWS_ELEMENT "UserGroupViews"
#define AMBREL_LAYOUT_ELEMENT "Layout"

/* The sections: each container, then the entries it holds. */
#define AMBREL_SUSPECT_TRACKING_ELEMENT "SuspectTracking"
#define AMBREL_SUSPECT_ENTRY_ELEMENT "Entry"
#define AMBREL_ASSOCIATIONS_ELEMENT "Associations"
#define AMBREL_ASSOCIATION_ELEMENT "Association"
#define AMBREL_ICON_SET_ELEMENT "IconSet"
#define AMBREL_ALERTS_ELEMENT "Alerts"
#define AMBREL_ALERT_ELEMENT "Alert"
#define AMBREL_METADATA_ELEMENT "Metadata"
#define AMBREL_META_ELEMENT "Meta"
#define AMBREL_WEB_VIEWS_ELEMENT "WebViews"
#define AMBREL_WEB_VIEW_ELEMENT "WebView"
#define AMBREL_APPLICATION_LAYOUTS_ELEMENT "ApplicationLayouts"
#define AMBREL_APPLICATION_LAYOUT_ELEMENT "ApplicationLayout"

/* A delta's account changes: the container, and one element per kind of
 * account, each naming the trees it acts on. */
#define AMBREL_USERS_ELEMENT "Users"
#define AMBREL_USER_ELEMENT "User"
#define AMBREL_LDAP_ACCOUNT_ELEMENT "LDAP"
#define AMBREL_USER_GROUP_ELEMENT "UserGroup"

/* The registration document. */
#define AMBREL_MODULES_ELEMENT "Modules"
#define AMBREL_MODULE_ELEMENT "Module"

/* Attributes. */
#define AMBREL_DELTA_ATTRIBUTE "Delta"               /* root: non-zero in a delta */
#define AMBREL_ID_ATTRIBUTE "ID"                     /* containers, entries, trees */
#define AMBREL_IS_SUPPORTED_ATTRIBUTE "IsSupported"  /* containers the module marks */
#define AMBREL_NAME_ATTRIBUTE "Name"                 /* groups, views, folders, layouts */
#define AMBREL_MAP_ATTRIBUTE "Map"                   /* a map group */
#define AMBREL_USERNAME_ATTRIBUTE "Username"         /* user trees, account changes */
#define AMBREL_NEW_USERNAME_ATTRIBUTE "NewUsername"  /* a user's rename */
#define AMBREL_VALIDATED_ATTRIBUTE "Validated"       /* an account change to act on */
#define AMBREL_DELETE_ATTRIBUTE "Delete"             /* a removal, where honoured */
#define AMBREL_VERSION_ATTRIBUTE "Version"           /* the registration's module */

#endif /* AMBREL_STORE_SCHEMA_H */
