.pragma library
// Colours and sizes shared by the panel and the permissions window.
var text = "#1f2329";
var secondary = "#6b7280";
var tertiary = "#9ca3af";
var accent = "#2f5be3";
var green = "#1f9d55";
var orange = "#e8870e";
var blue = "#2f6fe3";
var card = "#d9ffffff";
var cardBorder = "#14000000";
var window = "#f4f6fa";
var windowBorder = "#2a000000";
var field = "#80e5e7eb";

function icon(name, colour) { return "image://icon/" + name + "/" + colour; }
