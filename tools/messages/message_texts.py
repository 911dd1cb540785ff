# The second game's message texts in its five text languages, one row per
# message id: (English, French, German, Italian, Spanish[, size scale]).
# Latin-1 capitals name the accented glyphs of the sheets; the sheets have no
# lower-case accented glyphs, so mixed-case texts stay unaccented.
# Run: python3 tools/messages/message_texts.py > src/runtime/text/message_texts.cpp
MESSAGES = [
    ("Press gas", "Appuyez sur", "Gas geben", "Premi il gas", "Pisa el gas"),
    ("to start.", "le gaz.", "zum Starten.", "per iniziare.", "para empezar."),
    ("Insert coin", "Inserez une piece", "Munze einwerfen", "Inserire moneta", "Inserte moneda"),
    ("Credits", "Credits", "Kredite", "Crediti", "Creditos"),
    ("Free play", "Jeu libre", "Freispiel", "Gioco libero", "Juego libre"),
    ("Press start", "Appuyez sur start", "Start drucken", "Premi start", "Pulse start"),
    ("Please wait", "Patientez", "Bitte warten", "Attendere", "Espere"),
    ("Loading", "Chargement", "Laden", "Caricamento", "Cargando"),
    ("Best time", "Meilleur temps", "Bestzeit", "Tempo migliore", "Mejor tiempo"),
    ("Time", "Temps", "Zeit", "Tempo", "Tiempo"),
    ("Linked", "En reseau", "Vernetzt", "In rete", "En red"),
    ("Solo", "Solo", "Solo", "Singolo", "Solo"),
    ("Race", "Course", "Rennen", "Gara", "Carrera"),
    ("Lap", "Tour", "Runde", "Giro", "Vuelta"),
    ("Miles", "Miles", "Meilen", "Miglia", "Millas"),
    ("Wins", "Victoires", "Siege", "Vittorie", "Victorias"),
    ("Coins", "Pieces", "Munzen", "Monete", "Monedas"),
    ("Track", "Circuit", "Strecke", "Pista", "Pista"),
    ("Harbor Run",) * 5,
    ("Red Canyon",) * 5,
    ("Downtown",) * 5,
    ("Alpine Pass",) * 5,
    ("Desert Heat",) * 5,
    ("Speedway",) * 5,
    ("Island Loop",) * 5,
    ("Enter PIN", "Entrez le PIN", "PIN eingeben", "Inserisci PIN", "Introduce PIN"),
    ("then press #", "puis appuyez #", "dann # drucken", "poi premi #", "y pulsa #"),
    ("DEL", "EFF", "ENTF", "CANC", "BORR"),
    ("END", "FIN", "ENDE", "FINE", "FIN"),
    ("Enter name", "Entrez le nom", "Name eingeben", "Inserisci nome", "Introduce nombre"),
    ("NORMAL", "NORMAL", "NORMAL", "NORMALE", "NORMAL"),
    ("ADVANCED", "AVANC\xc9", "FORTGESCHRITTEN", "AVANZATO", "AVANZADO"),
    ("EXTREME", "EXTR\xcaME", "EXTREM", "ESTREMO", "EXTREMO"),
    ("Paint", "Peinture", "Lack", "Vernice", "Pintura"),
    ("Handling", "Tenue", "Fahrverhalten", "Guida", "Manejo"),
    ("+time", "+temps", "+Zeit", "+tempo", "+tiempo"),
    ("Select", "Choisir", "Wahlen", "Scegli", "Elegir"),
    ("Mirror", "Miroir", "Spiegel", "Specchio", "Espejo"),
    ("Register", "Inscription", "Anmelden", "Registrati", "Registrar"),
    ("Modify Acct", "Modifier", "Konto andern", "Modifica", "Modificar"),
    ("Unlock", "Debloquer", "Freigeben", "Sblocca", "Desbloquear"),
    ("ALT chars", "Car. ALT", "ALT Zeichen", "Car. ALT", "Car. ALT"),
    ("Accept", "Valider", "OK", "Accetta", "Aceptar"),
    ("NOVICE", "D\xc9BUTANT", "ANF\xc4NGER", "PRINCIPIANTE", "NOVATO"),
    ("ADVANCED", "AVANC\xc9", "FORTGESCHRITTEN", "AVANZATO", "AVANZADO"),
    ("EXTREME", "EXTR\xcaME", "EXTREM", "ESTREMO", "EXTREMO"),
    ("Auto-linking", "Liaison auto", "Auto-Verbindung", "Collegamento auto", "Enlace auto"),
    ("PRESS REVERSE TO CANCEL", "MARCHE ARRI\xc8RE POUR ANNULER", "R\xdcCKW\xc4RTS ZUM ABBRECHEN",
     "RETROMARCIA PER ANNULLARE", "MARCHA ATR\xc1S PARA CANCELAR"),
    ("Choose a track", "Choisissez un circuit", "Strecke wahlen", "Scegli una pista", "Elige una pista"),
    ("'*' TO GO BACK", "'*' POUR REVENIR", "'*' ZUR\xdcCK", "'*' PER TORNARE", "'*' PARA VOLVER"),
    ("Press gas", "Appuyez sur", "Gas geben", "Premi il gas", "Pisa el gas"),
    ("to select.", "le gaz.", "zum Wahlen.", "per scegliere.", "para elegir."),
    ("Turn wheel", "Tournez le volant", "Lenkrad drehen", "Gira il volante", "Gira el volante"),
    ("to choose.", "pour choisir.", "zum Auswahlen.", "per scegliere.", "para elegir."),
    ("Choose a car", "Choisissez une voiture", "Auto wahlen", "Scegli un'auto", "Elige un coche"),
    ("Driver", "Pilote", "Fahrer", "Pilota", "Piloto"),
    ("Playing", "En jeu", "Spielt", "In gioco", "Jugando"),
    ("Available", "Libre", "Frei", "Libero", "Libre"),
    ("Choosing track", "Choix du circuit", "Wahlt Strecke", "Sceglie pista", "Eligiendo pista"),
    ("Choosing car", "Choix de voiture", "Wahlt Auto", "Sceglie auto", "Eligiendo coche"),
    ("Player choosing a track", "Joueur choisit un circuit", "Spieler wahlt Strecke",
     "Giocatore sceglie pista", "Jugador elige pista"),
    ("Players choosing tracks", "Joueurs choisissent", "Spieler wahlen Strecken",
     "Giocatori scelgono piste", "Jugadores eligen pistas"),
    ("Waiting for others to choose", "Attente des autres joueurs", "Warten auf andere Spieler",
     "In attesa degli altri", "Esperando a los demas"),
    ("Machine available for play!", "Machine libre pour jouer!", "Automat frei zum Spielen!",
     "Macchina libera per giocare!", "Maquina libre para jugar!"),
    ("Machines available for play!", "Machines libres pour jouer!", "Automaten frei zum Spielen!",
     "Macchine libere per giocare!", "Maquinas libres para jugar!"),
    ("GET READY!", "PR\xcaT!", "MACH DICH BEREIT!", "PRONTI!", "\xa1PREP\xc1RATE!"),
    ("GAME OVER", "PARTIE TERMIN\xc9E", "SPIEL VORBEI", "FINE PARTITA", "FIN DEL JUEGO"),
    ("FREE GAME!", "PARTIE GRATUITE!", "FREISPIEL!", "PARTITA GRATIS!", "\xa1JUEGO GRATIS!"),
    ("RESULTS", "R\xc9SULTATS", "ERGEBNISSE", "RISULTATI", "RESULTADOS"),
    ("Join TEAM QUORRAN", "Rejoignez TEAM QUORRAN", "Werde TEAM QUORRAN", "Unisciti al TEAM QUORRAN",
     "Unete al TEAM QUORRAN"),
    ("Use keypad to enter phone number", "Tapez votre numero de telephone", "Telefonnummer eintippen",
     "Digita il numero di telefono", "Marca tu numero de telefono"),
    ("before selecting track", "avant de choisir le circuit", "vor der Streckenwahl",
     "prima di scegliere la pista", "antes de elegir pista"),
    ("High scores", "Records", "Bestenliste", "Record", "Records"),
    ("Fast times", "Meilleurs temps", "Bestzeiten", "Tempi migliori", "Mejores tiempos"),
    ("Team standings", "Classement equipes", "Teamwertung", "Classifica squadre", "Clasificacion equipos"),
    ("Ghost car", "Voiture fantome", "Geisterauto", "Auto fantasma", "Coche fantasma"),
    ("New record!", "Nouveau record!", "Neuer Rekord!", "Nuovo record!", "Nuevo record!"),
    ("Try again", "Reessayez", "Nochmal versuchen", "Riprova", "Intentalo otra vez"),
    ("SPECIAL CAR!", "VOITURE SP\xc9CIALE!", "SPEZIALAUTO!", "AUTO SPECIALE!", "\xa1COCHE ESPECIAL!"),
    ("100 miles complete", "100 miles parcourus", "100 Meilen geschafft", "100 miglia percorse", "100 millas completadas"),
    ("NEW Kestine car available", "NOUVELLE voiture Kestine", "NEUES Kestine-Auto frei",
     "NUOVA auto Kestine", "NUEVO coche Kestine", 0.9),
    ("NEW PAINT JOB!", "NOUVELLE PEINTURE!", "NEUE LACKIERUNG!", "NUOVA VERNICE!", "\xa1NUEVA PINTURA!"),
    ("200 miles complete", "200 miles parcourus", "200 Meilen geschafft", "200 miglia percorse", "200 millas completadas"),
    ("NEW secret paintjob", "NOUVELLE peinture secrete", "NEUE geheime Lackierung", "NUOVA vernice segreta",
     "NUEVA pintura secreta"),
    ("GREEN 70S CAR!", "VOITURE VERTE 70S!", "GR\xdcNES 70ER AUTO!", "AUTO VERDE ANNI 70!", "\xa1COCHE VERDE 70S!"),
    ("400 miles complete", "400 miles parcourus", "400 Meilen geschafft", "400 miglia percorse", "400 millas completadas"),
    ("NOT TOO SHABBY", "PAS MAL DU TOUT", "NICHT SCHLECHT", "NIENTE MALE", "NADA MAL"),
    ("WOW!", "WOW!", "WOW!", "WOW!", "\xa1GUAU!"),
    ("1000 miles complete", "1000 miles parcourus", "1000 Meilen geschafft", "1000 miglia percorse",
     "1000 millas completadas"),
    ("MORE SECRET PAINT!", "ENCORE DES PEINTURES!", "MEHR GEHEIMLACK!", "ALTRA VERNICE SEGRETA!",
     "\xa1M\xc1S PINTURA SECRETA!"),
    ("NO WAY!", "INCROYABLE!", "UNGLAUBLICH!", "INCREDIBILE!", "\xa1INCRE\xcdBLE!"),
    ("1500 MILES COMPLETE", "1500 MILES PARCOURUS", "1500 MEILEN GESCHAFFT", "1500 MIGLIA PERCORSE",
     "1500 MILLAS COMPLETADAS"),
    ("MORE PAINT!", "ENCORE DE LA PEINTURE!", "MEHR LACK!", "ALTRA VERNICE!", "\xa1M\xc1S PINTURA!"),
    ("2500 MILES?!", "2500 MILES?!", "2500 MEILEN?!", "2500 MIGLIA?!", "\xbf2500 MILLAS?!"),
    ("YOU PLAY WAY TOO MUCH", "TU JOUES BEAUCOUP TROP", "DU SPIELST VIEL ZU VIEL", "GIOCHI DAVVERO TROPPO",
     "JUEGAS DEMASIADO"),
    ("SO YOU GET A NEW CAR!", "ALORS VOICI UNE VOITURE!", "DAF\xdcR GIBT ES EIN AUTO!", "ECCO UNA NUOVA AUTO!",
     "\xa1AS\xcd QUE TIENES COCHE NUEVO!"),
    ("LAST CAR", "DERNI\xc8RE VOITURE", "LETZTES AUTO", "ULTIMA AUTO", "\xdaLTIMO COCHE"),
    ("5000 MILES COMPLETE", "5000 MILES PARCOURUS", "5000 MEILEN GESCHAFFT", "5000 MIGLIA PERCORSE",
     "5000 MILLAS COMPLETADAS"),
    ("You earned them all!", "Vous les avez toutes!", "Du hast alle verdient!", "Le hai vinte tutte!",
     "Te los ganaste todos!"),
    ("THE COP CAR", "LA VOITURE DE POLICE", "DAS POLIZEIAUTO", "L'AUTO DELLA POLIZIA", "EL COCHE DE POLIC\xcdA"),
    ("10000 MILES COMPLETE", "10000 MILES PARCOURUS", "10000 MEILEN GESCHAFFT", "10000 MIGLIA PERCORSE",
     "10000 MILLAS COMPLETADAS"),
    ("YOU ARE A LEGEND!!", "TU ES UNE L\xc9GENDE!!", "DU BIST EINE LEGENDE!!", "SEI UNA LEGGENDA!!",
     "\xa1\xa1ERES UNA LEYENDA!!"),
    ("OPTIONS", "OPTIONS", "OPTIONEN", "OPZIONI", "OPCIONES"),
    ("Press view buttons for", "Boutons de vue pour", "Ansichtstasten fur", "Premi i tasti vista per",
     "Pulsa los botones de vista"),
    ("different options", "d'autres options", "weitere Optionen", "altre opzioni", "para otras opciones"),
    ("LANDING", "ATTERRISSAGE", "LANDUNG", "ATTERRAGGIO", "ATERRIZAJE"),
    ("Hold steering wheel straight", "Tenez le volant droit", "Lenkrad gerade halten", "Tieni il volante dritto",
     "Manten el volante recto"),
    ("for a perfect landing!", "pour bien atterrir!", "fur eine perfekte Landung!", "per un atterraggio perfetto!",
     "para aterrizar perfecto!"),
    ("CLUTCH", "EMBRAYAGE", "KUPPLUNG", "FRIZIONE", "EMBRAGUE"),
    ("Use the clutch to get more", "Utilisez l'embrayage pour", "Mit der Kupplung gibt es", "Usa la frizione per",
     "Usa el embrague para"),
    ("air and more acceleration", "sauter et accelerer", "mehr Luft und Tempo", "saltare e accelerare",
     "saltar y acelerar mas"),
    ("EXCELLENT!", "EXCELLENT!", "AUSGEZEICHNET!", "ECCELLENTE!", "\xa1EXCELENTE!"),
    ("You finished the race!", "Course terminee!", "Rennen beendet!", "Hai finito la gara!", "Terminaste la carrera!"),
    ("WAY TO GO!", "BRAVO!", "SUPER!", "GRANDE!", "\xa1BIEN HECHO!"),
    ("AWESOME!", "G\xc9NIAL!", "KLASSE!", "FANTASTICO!", "\xa1INCRE\xcdBLE!"),
    ("You have some SERIOUS", "Tu as de VRAIS", "Du hast ECHTE", "Hai delle VERE", "Tienes VERDADERAS"),
    ("EXTREME car SKILLZ", "talents EXTR\xcaMES", "EXTREM-Skills", "abilita ESTREME", "habilidades EXTREMAS"),
]

LANGUAGES = ["english", "french", "german", "italian", "spanish"]


def literal(text):
    out = '"'
    hex_open = False
    for ch in text:
        o = ord(ch)
        if o >= 0x80:
            out += "\\x%02X" % o
            hex_open = True
            continue
        if hex_open and ch in "0123456789abcdefABCDEF":
            out += '" "'
        hex_open = False
        out += {'"': '\\"', "\\": "\\\\"}.get(ch, ch)
    return out + '"'


def main():
    assert len(MESSAGES) == 117, len(MESSAGES)
    print("// Made by tools/messages/message_texts.py; edit the texts there.")
    print('#include "runtime/text/message_table.h"\n')
    print("namespace tvl {\n")
    print("namespace {\n")
    for li, name in enumerate(LANGUAGES):
        print(f"constexpr std::array<message_entry, message_count> {name}_messages{{{{")
        for row in MESSAGES:
            texts = row[:5] if len(row) >= 5 else row * 5
            scale = row[5] if len(row) > 5 else 0.0
            text = texts[li] if len(texts) > li else texts[0]
            print(f"    {{{literal(text)}, {scale}f}},")
        print("}};\n")
    print("}  // namespace\n")
    print("const std::array<message_entry, message_count>* message_table_of(std::uint8_t language) {")
    print("    switch (language) {")
    for li, name in zip([0, 1, 2, 3, 5], LANGUAGES):
        print(f"    case {li}: return &{name}_messages;")
    print("    default: return nullptr;")
    print("    }")
    print("}\n")
    print("}  // namespace tvl")


if __name__ == "__main__":
    main()
