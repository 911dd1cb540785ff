/*
 * Turns a block of text, one telephone area code a line, into a table of rows that callers read
 * through a span. The text is part of the program, and the first call of area_code_table cuts it
 * into rows by fixed column positions; later calls hand out the same rows. Lines that do not fit
 * the layout are left out without a report. The rows come out in the order of the text, because
 * nothing here sorts them, so adding or moving a place means editing the text alone.
 */
#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "games/vennix/flow/sign_in_screens.h"

namespace tvl {

namespace {

// One row a line: code, region ("--" none, "??" no area code at all), the
// places served. Kept sorted by code.
constexpr std::string_view area_code_lines = R"(201 NJ Jersey City, Hackensack, Bayonne, Fort Lee, Hoboken, Union City
202 DC Washington
203 CT Bridgeport, New Haven, Stamford, Waterbury, Norwalk, Danbury
204 MB Manitoba: Winnipeg, Brandon, Thompson
205 AL Birmingham, Tuscaloosa, Jasper, Bessemer
206 WA Seattle, Bainbridge Island, Vashon Island
207 ME Maine: Portland, Bangor, Augusta, Lewiston
208 ID Idaho: Boise, Pocatello, Idaho Falls, Twin Falls, Coeur d'Alene
209 CA Stockton, Modesto, Merced, Lodi, Tracy
210 TX San Antonio
211 ?? Community help line. Not an area code, but they will gladly tell you where you are
212 NY New York City: Manhattan
213 CA Los Angeles: downtown
214 TX Dallas
215 PA Philadelphia, Levittown, Lansdale, Doylestown
216 OH Cleveland, Lakewood, Euclid, Parma
217 IL Springfield, Champaign, Urbana, Decatur, Quincy
218 MN Duluth, Bemidji, Brainerd, Moorhead, Hibbing
219 IN Gary, Hammond, Merrillville, Valparaiso, Michigan City
224 IL Arlington Heights, Evanston, Waukegan, Elgin, Schaumburg
225 LA Baton Rouge, Gonzales, Plaquemine
226 ON London, Kitchener, Waterloo, Windsor, Guelph
228 MS Gulfport, Biloxi, Pascagoula, Bay St. Louis
229 GA Albany, Valdosta, Thomasville, Tifton, Americus
231 MI Muskegon, Traverse City, Ludington, Petoskey, Cadillac
234 OH Akron, Canton, Youngstown, Warren
236 BC British Columbia: Vancouver, Victoria, Kelowna, Kamloops
239 FL Fort Myers, Cape Coral, Naples, Bonita Springs
240 MD Rockville, Bethesda, Silver Spring, Frederick, Hagerstown
242 -- Bahamas
246 -- Barbados
248 MI Troy, Pontiac, Southfield, Farmington Hills, Novi
250 BC British Columbia: Victoria, Kelowna, Kamloops, Nanaimo, Prince George
251 AL Mobile, Daphne, Fairhope, Atmore
252 NC Greenville, Rocky Mount, Wilson, New Bern, Outer Banks
253 WA Tacoma, Kent, Auburn, Federal Way, Puyallup
254 TX Waco, Killeen, Temple, Stephenville
256 AL Huntsville, Decatur, Gadsden, Florence, Anniston
260 IN Fort Wayne, Huntington, Warsaw, Auburn
262 WI Kenosha, Racine, Waukesha, West Bend, Sheboygan Falls
264 -- Anguilla
267 PA Philadelphia, Levittown, Lansdale, Doylestown
268 -- Antigua and Barbuda
269 MI Kalamazoo, Battle Creek, Benton Harbor, St. Joseph
270 KY Bowling Green, Owensboro, Paducah, Elizabethtown
276 VA Bristol, Martinsville, Wytheville, Abingdon
281 TX Houston suburbs: Sugar Land, Pasadena, The Woodlands, Katy
284 -- British Virgin Islands
289 ON Hamilton, Oshawa, Mississauga, Niagara Falls, St. Catharines
301 MD Rockville, Bethesda, Silver Spring, Frederick, Hagerstown
302 DE Delaware: Wilmington, Dover, Newark, Rehoboth Beach
303 CO Denver, Boulder, Aurora, Lakewood, Littleton
304 WV West Virginia: Charleston, Huntington, Morgantown, Wheeling
305 FL Miami, Miami Beach, Hialeah, Key West, the Florida Keys
306 SK Saskatchewan: Regina, Saskatoon, Moose Jaw, Prince Albert
307 WY Wyoming: Cheyenne, Casper, Laramie, Gillette, Jackson
308 NE North Platte, Grand Island, Kearney, Scottsbluff
309 IL Peoria, Bloomington, Normal, Moline, Rock Island
310 CA Santa Monica, Beverly Hills, Torrance, Long Beach, Malibu
311 ?? City services. Not an area code: call them about the pothole on your street instead
312 IL Chicago: downtown
313 MI Detroit, Dearborn, Grosse Pointe
314 MO St. Louis, Florissant, Kirkwood
315 NY Syracuse, Utica, Watertown, Auburn, Rome
316 KS Wichita, Hutchinson, El Dorado, Newton
317 IN Indianapolis, Carmel, Fishers, Greenwood
318 LA Shreveport, Monroe, Alexandria, Ruston
319 IA Cedar Rapids, Iowa City, Waterloo, Burlington
320 MN St. Cloud, Willmar, Hutchinson, Alexandria
321 FL Cocoa, Melbourne, Titusville, Cape Canaveral, Orlando
323 CA Los Angeles: Hollywood, East Los Angeles, South Gate
325 TX Abilene, San Angelo, Brownwood
330 OH Akron, Canton, Youngstown, Warren
331 IL Aurora, Naperville, Elgin, Wheaton, Oak Brook
334 AL Montgomery, Dothan, Auburn, Opelika, Selma
336 NC Greensboro, Winston-Salem, High Point, Burlington
337 LA Lafayette, Lake Charles, New Iberia, Opelousas
339 MA Lynn, Waltham, Woburn, Quincy, Dedham
340 -- U.S. Virgin Islands
343 ON Ottawa, Kingston, Belleville, Cornwall
345 -- Cayman Islands
347 NY New York City: Brooklyn, Queens, the Bronx, Staten Island
351 MA Lowell, Lawrence, Haverhill, Salem, Gloucester
352 FL Gainesville, Ocala, The Villages, Brooksville
360 WA Olympia, Vancouver, Bellingham, Bremerton, Port Angeles
361 TX Corpus Christi, Victoria, Kingsville, Port Lavaca
385 UT Salt Lake City, Provo, Ogden, Orem
386 FL Daytona Beach, Lake City, Palm Coast, DeLand
401 RI Rhode Island: Providence, Warwick, Cranston, Newport
402 NE Omaha, Lincoln, Norfolk, Columbus
403 AB Alberta: Calgary, Red Deer, Lethbridge, Medicine Hat
404 GA Atlanta, Decatur, East Point
405 OK Oklahoma City, Norman, Edmond, Stillwater, Shawnee
406 MT Montana: Billings, Missoula, Great Falls, Bozeman, Helena
407 FL Orlando, Kissimmee, Winter Park, Sanford
408 CA San Jose, Sunnyvale, Santa Clara, Cupertino, Los Gatos
409 TX Beaumont, Port Arthur, Galveston, Orange
410 MD Baltimore, Annapolis, Columbia, Towson, Salisbury
411 ?? Directory assistance. Not an area code: they might know the one you want though
412 PA Pittsburgh, McKeesport, Bethel Park
413 MA Springfield, Pittsfield, Holyoke, Amherst, Northampton
414 WI Milwaukee, West Allis, Cudahy
415 CA San Francisco, San Rafael, Novato, Mill Valley
416 ON Toronto
417 MO Springfield, Joplin, Branson, Lebanon
418 QC Quebec City, Levis, Saguenay, Rimouski
419 OH Toledo, Lima, Mansfield, Sandusky, Findlay
423 TN Chattanooga, Johnson City, Kingsport, Cleveland, Bristol
424 CA Santa Monica, Beverly Hills, Torrance, Long Beach, Malibu
425 WA Bellevue, Everett, Redmond, Kirkland, Renton
430 TX Tyler, Longview, Texarkana, Sherman, Nacogdoches
432 TX Midland, Odessa, Big Spring, Alpine
434 VA Lynchburg, Charlottesville, Danville, South Boston
435 UT St. George, Logan, Cedar City, Moab, Park City
438 QC Montreal
440 OH Lorain, Elyria, Mentor, Ashtabula, Strongsville
441 -- Bermuda
443 MD Baltimore, Annapolis, Columbia, Towson, Salisbury
450 QC Laval, Longueuil, Saint-Jerome, Granby, Saint-Jean
456 -- International inbound calls to the Caribbean and North America
469 TX Dallas, Plano, Irving, Garland, McKinney
473 -- Grenada
478 GA Macon, Warner Robins, Milledgeville, Dublin
479 AR Fort Smith, Fayetteville, Rogers, Bentonville, Springdale
480 AZ Mesa, Scottsdale, Tempe, Chandler, Gilbert
484 PA Allentown, Bethlehem, Reading, Chester, Norristown
500 -- Personal numbers that follow you anywhere
501 AR Little Rock, Conway, Hot Springs, Benton
502 KY Louisville, Frankfort, Shelbyville
503 OR Portland, Salem, Beaverton, Gresham, Hillsboro
504 LA New Orleans, Metairie, Kenner, Chalmette
505 NM Albuquerque, Santa Fe, Farmington, Gallup
506 NB New Brunswick: Saint John, Moncton, Fredericton
507 MN Rochester, Mankato, Winona, Austin, Worthington
508 MA Worcester, Framingham, New Bedford, Fall River, Cape Cod
509 WA Spokane, Yakima, Kennewick, Richland, Wenatchee, Walla Walla
510 CA Oakland, Berkeley, Fremont, Hayward, Richmond
512 TX Austin, San Marcos, Round Rock, Georgetown
513 OH Cincinnati, Hamilton, Middletown, Oxford
514 QC Montreal
515 IA Des Moines, Ames, Fort Dodge, Ankeny
516 NY Nassau County: Hempstead, Garden City, Freeport, Long Beach
517 MI Lansing, Jackson, Adrian, East Lansing
518 NY Albany, Schenectady, Troy, Saratoga Springs, Plattsburgh
519 ON London, Kitchener, Waterloo, Windsor, Guelph
520 AZ Tucson, Sierra Vista, Nogales, Casa Grande
530 CA Redding, Chico, Davis, Yuba City, South Lake Tahoe
540 VA Roanoke, Fredericksburg, Winchester, Harrisonburg, Blacksburg
541 OR Eugene, Medford, Bend, Corvallis, Pendleton
551 NJ Jersey City, Hackensack, Bayonne, Fort Lee, Hoboken, Union City
555 ?? Not an area code. Only people in films have phone numbers starting with this one
559 CA Fresno, Visalia, Clovis, Hanford, Madera
561 FL West Palm Beach, Boca Raton, Delray Beach, Jupiter
562 CA Long Beach, Whittier, Downey, Norwalk, Lakewood
563 IA Davenport, Dubuque, Clinton, Decorah
567 OH Toledo, Lima, Mansfield, Sandusky, Findlay
570 PA Scranton, Wilkes-Barre, Williamsport, Hazleton, Stroudsburg
571 VA Arlington, Alexandria, Fairfax, Manassas, Leesburg
573 MO Columbia, Jefferson City, Cape Girardeau, Rolla
574 IN South Bend, Elkhart, Mishawaka, Goshen, Logansport
575 NM Las Cruces, Roswell, Clovis, Carlsbad, Taos
580 OK Lawton, Enid, Ardmore, Ponca City, Duncan
585 NY Rochester, Batavia, Brockport
586 MI Warren, Sterling Heights, Mount Clemens, Roseville
600 -- Canadian special services
601 MS Jackson, Hattiesburg, Meridian, Vicksburg, Natchez
602 AZ Phoenix
603 NH New Hampshire: Manchester, Nashua, Concord, Portsmouth
604 BC Vancouver, Burnaby, Surrey, Richmond, Whistler
605 SD South Dakota: Sioux Falls, Rapid City, Aberdeen, Pierre
606 KY Ashland, Pikeville, Somerset, Hazard, Middlesboro
607 NY Binghamton, Elmira, Ithaca, Corning, Oneonta
608 WI Madison, La Crosse, Janesville, Beloit
609 NJ Trenton, Atlantic City, Princeton, Ocean City
610 PA Allentown, Bethlehem, Reading, Chester, Norristown
612 MN Minneapolis, Richfield
613 ON Ottawa, Kingston, Belleville, Cornwall
614 OH Columbus, Westerville, Dublin, Grove City
615 TN Nashville, Murfreesboro, Franklin, Lebanon
616 MI Grand Rapids, Holland, Wyoming, Grand Haven
617 MA Boston, Cambridge, Brookline, Quincy, Somerville
618 IL Belleville, Carbondale, Alton, East St. Louis, Mount Vernon
619 CA San Diego, Chula Vista, El Cajon, National City
620 KS Dodge City, Garden City, Hutchinson, Emporia, Pittsburg
623 AZ Glendale, Peoria, Sun City, Avondale, Goodyear
626 CA Pasadena, Alhambra, West Covina, Arcadia, El Monte
630 IL Aurora, Naperville, Elgin, Wheaton, Oak Brook
631 NY Suffolk County: Huntington, Islip, Babylon, the Hamptons
636 MO St. Charles, O'Fallon, Chesterfield, Wentzville
641 IA Mason City, Marshalltown, Ottumwa, Newton
646 NY New York City: Manhattan
647 ON Toronto
649 -- Turks and Caicos Islands
650 CA Palo Alto, San Mateo, Redwood City, Mountain View, Daly City
651 MN St. Paul, Woodbury, Red Wing, Stillwater
660 MO Sedalia, Kirksville, Warrensburg, Maryville
661 CA Bakersfield, Lancaster, Palmdale, Santa Clarita
662 MS Tupelo, Columbus, Greenville, Oxford, Southaven
664 -- Montserrat
670 -- Northern Mariana Islands
671 -- Guam
678 GA Atlanta, Marietta, Alpharetta, Lawrenceville, Gainesville
682 TX Fort Worth, Arlington, Grand Prairie, Weatherford
684 -- American Samoa
700 -- Carrier services: calls to the services of one long-distance company
701 ND North Dakota: Fargo, Bismarck, Grand Forks, Minot
702 NV Las Vegas, Henderson, Boulder City, Laughlin
703 VA Arlington, Alexandria, Fairfax, Manassas, Leesburg
704 NC Charlotte, Gastonia, Concord, Salisbury, Statesville
705 ON Sudbury, Sault Ste. Marie, Peterborough, Barrie, North Bay
706 GA Augusta, Columbus, Athens, Rome, Dalton
707 CA Santa Rosa, Napa, Vallejo, Eureka, Ukiah
708 IL Cicero, Oak Lawn, Oak Park, Tinley Park, Chicago Heights
709 NL Newfoundland and Labrador: St. John's, Corner Brook, Gander
710 -- United States Government
711 ?? Relay service for the deaf. Not an area code, but a kind one
712 IA Sioux City, Council Bluffs, Spencer, Storm Lake
713 TX Houston
714 CA Anaheim, Santa Ana, Orange, Huntington Beach, Fullerton
715 WI Eau Claire, Wausau, Superior, Stevens Point
716 NY Buffalo, Niagara Falls, Jamestown, Lockport
717 PA Harrisburg, Lancaster, York, Gettysburg, Chambersburg
718 NY New York City: Brooklyn, Queens, the Bronx, Staten Island
719 CO Colorado Springs, Pueblo, Canon City, Trinidad
720 CO Denver, Boulder, Aurora, Lakewood, Littleton
724 PA Washington, Greensburg, Butler, New Castle, Indiana
727 FL St. Petersburg, Clearwater, Largo, New Port Richey
731 TN Jackson, Dyersburg, Union City, Paris
732 NJ New Brunswick, Toms River, Edison, Perth Amboy, Asbury Park
734 MI Ann Arbor, Livonia, Westland, Monroe, Ypsilanti
740 OH Zanesville, Marietta, Athens, Newark, Lancaster, Portsmouth
754 FL Fort Lauderdale, Hollywood, Pompano Beach, Coral Springs
757 VA Norfolk, Virginia Beach, Newport News, Hampton, Williamsburg
758 -- Saint Lucia
760 CA Palm Springs, Oceanside, Escondido, Victorville, Barstow
763 MN Brooklyn Park, Coon Rapids, Maple Grove, Plymouth
765 IN Lafayette, Muncie, Kokomo, Anderson, Richmond
767 -- Dominica
770 GA Marietta, Alpharetta, Lawrenceville, Roswell, Smyrna
772 FL Port St. Lucie, Vero Beach, Stuart, Fort Pierce
773 IL Chicago: the city around the downtown
774 MA Worcester, Framingham, New Bedford, Fall River, Cape Cod
775 NV Reno, Carson City, Elko, Sparks, Lake Tahoe
778 BC Vancouver, Burnaby, Surrey, Richmond, Victoria
780 AB Edmonton, Fort McMurray, Grande Prairie, St. Albert
781 MA Lynn, Waltham, Woburn, Quincy, Dedham
784 -- Saint Vincent and the Grenadines
785 KS Topeka, Lawrence, Manhattan, Salina, Hays
786 FL Miami, Miami Beach, Hialeah, Key West, the Florida Keys
787 PR Puerto Rico: San Juan, Bayamon, Ponce, Carolina, Caguas
800 -- Toll-free: the call is on them
801 UT Salt Lake City, Provo, Ogden, Orem
802 VT Vermont: Burlington, Montpelier, Rutland, Brattleboro
803 SC Columbia, Rock Hill, Sumter, Aiken, Orangeburg
804 VA Richmond, Petersburg, Colonial Heights
805 CA Santa Barbara, Ventura, Oxnard, San Luis Obispo, Thousand Oaks
806 TX Lubbock, Amarillo, Plainview, Borger
807 ON Thunder Bay, Kenora, Dryden
808 HI Hawaii: Honolulu, Hilo, Kailua, Lahaina
809 -- Dominican Republic
810 MI Flint, Port Huron, Lapeer, Brighton
812 IN Evansville, Bloomington, Terre Haute, Columbus, New Albany
813 FL Tampa, Brandon, Plant City
814 PA Erie, Altoona, Johnstown, State College, Bradford
815 IL Rockford, Joliet, DeKalb, Kankakee, Freeport
816 MO Kansas City, St. Joseph, Independence, Lee's Summit
817 TX Fort Worth, Arlington, Grand Prairie, Weatherford
818 CA San Fernando Valley: Burbank, Glendale, Van Nuys, Northridge
819 QC Gatineau, Sherbrooke, Trois-Rivieres, Drummondville
822 -- Toll-free, reserved for later
828 NC Asheville, Hickory, Morganton, Boone, Hendersonville
830 TX New Braunfels, Del Rio, Kerrville, Eagle Pass, Uvalde
831 CA Monterey, Salinas, Santa Cruz, Watsonville, Carmel
832 TX Houston
833 -- Toll-free
843 SC Charleston, Myrtle Beach, Hilton Head Island, Florence
844 -- Toll-free
845 NY Poughkeepsie, Newburgh, Middletown, Kingston, Nyack
847 IL Arlington Heights, Evanston, Waukegan, Elgin, Schaumburg
848 NJ New Brunswick, Toms River, Edison, Perth Amboy, Asbury Park
850 FL Tallahassee, Pensacola, Panama City, Fort Walton Beach
855 -- Toll-free
856 NJ Camden, Cherry Hill, Vineland, Millville, Glassboro
857 MA Boston, Cambridge, Brookline, Quincy, Somerville
858 CA San Diego: La Jolla, Rancho Bernardo, Poway, Del Mar
859 KY Lexington, Covington, Richmond, Danville, Florence
860 CT Hartford, New London, Bristol, Middletown, Torrington
862 NJ Newark, Paterson, Morristown, Clifton, Montclair
863 FL Lakeland, Winter Haven, Sebring, Bartow
864 SC Greenville, Spartanburg, Anderson, Clemson
865 TN Knoxville, Oak Ridge, Maryville, Sevierville
866 -- Toll-free
867 YT Yukon, Northwest Territories and Nunavut: Whitehorse, Yellowknife, Iqaluit
868 -- Trinidad and Tobago
869 -- Saint Kitts and Nevis
870 AR Jonesboro, Pine Bluff, Texarkana, Hot Springs Village
876 -- Jamaica
877 -- Toll-free
878 PA Pittsburgh, Washington, Greensburg, Butler, New Castle
880 -- Paid toll-free calls from the Caribbean
888 -- Toll-free
900 -- Premium-rate calls: mind the bill
901 TN Memphis, Germantown, Collierville, Millington
902 NS Nova Scotia and Prince Edward Island: Halifax, Sydney, Charlottetown
903 TX Tyler, Longview, Texarkana, Sherman, Nacogdoches
904 FL Jacksonville, St. Augustine, Fernandina Beach, Orange Park
905 ON Hamilton, Oshawa, Mississauga, Niagara Falls, St. Catharines
906 MI Upper Peninsula: Marquette, Sault Ste. Marie, Escanaba, Houghton
907 AK Alaska: Anchorage, Fairbanks, Juneau, Ketchikan, Nome
908 NJ Elizabeth, Plainfield, Somerville, Phillipsburg, Union
909 CA San Bernardino, Pomona, Ontario, Rancho Cucamonga, Chino
910 NC Fayetteville, Wilmington, Jacksonville, Lumberton
911 ?? Emergency! Not an area code. If you meant it, put the keypad down and call them for real
912 GA Savannah, Brunswick, Statesboro, Waycross
913 KS Kansas City, Overland Park, Olathe, Lawrence, Leavenworth
914 NY Westchester County: Yonkers, White Plains, New Rochelle, Mount Vernon
915 TX El Paso, Van Horn
916 CA Sacramento, Roseville, Folsom, Elk Grove, Citrus Heights
917 NY New York City: all five boroughs
918 OK Tulsa, Broken Arrow, Muskogee, Bartlesville
919 NC Raleigh, Durham, Cary, Chapel Hill, Goldsboro
920 WI Green Bay, Appleton, Oshkosh, Sheboygan, Fond du Lac
925 CA Concord, Walnut Creek, Pleasanton, Livermore, Antioch
928 AZ Flagstaff, Yuma, Prescott, Kingman, Lake Havasu City
931 TN Clarksville, Cookeville, Columbia, Tullahoma
936 TX Conroe, Huntsville, Lufkin, Nacogdoches
937 OH Dayton, Springfield, Kettering, Xenia
939 PR Puerto Rico: San Juan, Bayamon, Ponce, Carolina, Caguas
940 TX Wichita Falls, Denton, Gainesville, Vernon
941 FL Sarasota, Bradenton, Venice, Port Charlotte
947 MI Troy, Pontiac, Southfield, Farmington Hills, Novi
949 CA Irvine, Newport Beach, Laguna Beach, Mission Viejo
951 CA Riverside, Corona, Temecula, Murrieta, Hemet
952 MN Bloomington, Eden Prairie, Minnetonka, Burnsville
954 FL Fort Lauderdale, Hollywood, Pompano Beach, Coral Springs
956 TX Laredo, Brownsville, McAllen, Harlingen, Edinburg
970 CO Fort Collins, Grand Junction, Greeley, Loveland, Aspen, Vail
971 OR Portland, Salem, Beaverton, Gresham, Hillsboro
972 TX Dallas, Plano, Irving, Garland, McKinney
973 NJ Newark, Paterson, Morristown, Clifton, Montclair
978 MA Lowell, Lawrence, Haverhill, Salem, Gloucester
979 TX Bryan, College Station, Bay City, Freeport, Lake Jackson
980 NC Charlotte, Gastonia, Concord, Salisbury, Statesville
985 LA Houma, Hammond, Slidell, Thibodaux, Covington
989 MI Saginaw, Bay City, Midland, Mount Pleasant, Alpena
999 ?? Nobody lives here. Not an area code: try the number of the one you drove from
)";

// Does all its work in the constructor, so that making the object and filling the table are one
// step. The static object in area_code_table depends on this: once its initialisation has
// finished, the rows are complete, and no caller can meet a half-filled table or has to call a
// separate load function first.
struct parsed_table {
    // One entry for each accepted line, in text order. The index is not the code: the codes have
    // gaps, so 201 is at index 0 and 219 is directly followed by 224. A row has to be found by
    // comparing its code. The vector must not grow once the constructor is done, because the spans
    // handed out point into its storage.
    std::vector<area_code_row> rows;

    // Walks the text once from front to back: cut off a line, step past it, check it, then read
    // its three columns by position. The columns of "202 DC Washington" are the code at offsets 0
    // to 2, the region at 4 and 5 and the description from 7 on, with single spaces at 3 and 6. A
    // second space or a tab in a row would shift or spoil the columns, as nothing here searches
    // for separators.
    parsed_table() {
        // The part of the text not yet read. Only this view shrinks; the characters stay where
        // they are and are not copied. The raw string opens directly with the first row, so there
        // is no blank line at its start, and it ends with a line break after the last row.
        std::string_view rest = area_code_lines;
        // Each pass removes at least one character, even for a blank line, where the line break
        // itself goes, so the loop must end. After the last row and its line break nothing is
        // left, and no empty extra line is handled.
        while (!rest.empty()) {
            // The find call gives npos when no line break is left, and the smaller of that and the
            // size is then the size. A last row without a line break is therefore still read in
            // full. For "202 DC Washington" the line break is at 17, so end is 17.
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            // Taken before the prefix is removed, since end counts from the current start of the
            // rest. The line leaves out its line break, so the description cut from it later does
            // not carry one either.
            const std::string_view line = rest.substr(0, end);
            // Steps over the line and its line break, 18 characters for a line of 17. The limit
            // matters for a last row without a line break: end is then the size, and removing one
            // more than the view holds would be undefined behaviour. This comes before the checks
            // below on purpose, because their continue would otherwise meet the same line again
            // and never finish.
            rest.remove_prefix(std::min(end + 1, rest.size()));
            // Seven characters of code, region and spaces plus at least one of description make 8,
            // so a blank line or a row with no places is dropped. The check also guards everything
            // below: the three characters given to from_chars, the reads at 4 and 5, and
            // substr(7), which throws when the start lies past the end. "671 -- Guam" has 11
            // characters and passes.
            if (line.size() < 8) continue;
            // Made anew for every line, so nothing of the row before can carry over into this one.
            area_code_row row;
            // 16 bits are ample, as three decimal digits reach 999 at most. It is a variable of
            // its own because from_chars writes its result through a reference, and it is copied
            // to the row only after the reading has succeeded.
            std::uint16_t code = 0;
            // Reads exactly the first three characters as a decimal number; from_chars takes a
            // range and needs no terminating zero, which a line cut from the middle of the text
            // does not have. It skips no spaces, so a line that is indented or starts with a word
            // fails and is left out. Success needs only one leading digit: "20x" would be taken as
            // 20. New rows must therefore begin with all three digits of their code.
            if (std::from_chars(line.data(), line.data() + 3, code).ec != std::errc{}) continue;
            row.code = code;
            row.region = {line[4], line[5]};
            // Everything after the second space up to the end of the line, commas and colons
            // included; it is not split into single places. For 212 this is "New York City:
            // Manhattan". The characters it is taken from belong to a string literal and so last
            // as long as the program.
            row.description = line.substr(7);
            // Appends without looking for the same code among the earlier rows, so a code written
            // twice in the text gives two rows. The rising order of codes is likewise just that of
            // the text: a row put in the wrong place there stays in the wrong place here.
            rows.push_back(row);
        }
    }
};

}  // namespace

// The way in to the table for the rest of the program. The span covers all rows and stays valid
// from one call to the next, since the table is neither rebuilt nor changed; it must not be used
// after static objects are destroyed at program exit. Callers may keep it, but they cannot change
// rows through it.
std::span<const area_code_row> area_code_table() {
    // Built when the function is first called, not at program start. The language makes this
    // initialisation happen once even if several threads arrive together: the others wait until
    // the constructor has finished. If it throws, for example because memory runs out, the object
    // counts as not made and the next call tries again.
    static const parsed_table table;
    // The vector turns into a span of its elements, a pointer and a length, so no row is copied,
    // however often this is called.
    return table.rows;
}

}  // namespace tvl
