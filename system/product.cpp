/*
 * Joins the product's paths on each call, so they follow chosenFolder.
 */
#include "system/product.h"

std::string productVersion = "9.2.190";
std::string chosenFolder;

// An empty chosenFolder gives "\Korvane".
std::string productFolder() { return chosenFolder + "\\" + productName; }

std::string productProgram() { return productFolder() + "\\" + productName + ".exe"; }
